#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace trisep
{
/** A nameless scratch file of 32-bit float samples in a folder: written once block by block,
    then read back from the start, so that a whole file's audio can wait for a decision (the gain
    that keeps it below full scale) without being held in memory.

    The file has no name from the moment it exists (see scratch_files::createNameless): however
    the process ends, even by SIGKILL, the kernel frees it and nothing is left to clean up. It lives
   in the output's own folder, whose file system has room for the outputs, rather than in a
   temporary folder that may be a small RAM disk. Use from one thread at a time.
*/
class StagingFile
{
public:
    StagingFile() = default;
    ~StagingFile();

    /** Creates the file in `folder` for `numChannels` channels. Returns false with a one-line
        reason on failure. */
    bool open (const juce::File& folder, int numChannels, juce::String& error);

    /** Appends the first `numSamples` samples of every channel. Returns false with a reason
        when the write fails (a full disk). */
    bool append (const juce::AudioBuffer<float>& audio, int numSamples, juce::String& error);

    /** Moves back to the first sample for reading. */
    bool rewind (juce::String& error);

    /** Fills `dest` from sample 0 with the next samples, up to its size; returns how many, 0
        at the end, -1 with a reason on a read error. */
    int read (juce::AudioBuffer<float>& dest, juce::String& error);

private:
    juce::String describe (const char* what, int code) const;

    juce::File folder;
    int fd = -1;
    int channels = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (StagingFile)
};
} // namespace trisep
