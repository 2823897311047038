#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

namespace trisep::test
{
/** What a run of the trisep binary left behind. */
struct RunResult
{
    int exitCode = -1; // the exit status, or -1 when killed by a signal
    int signal = 0;    // the signal that ended it, if any
    std::string out;
    std::string err;
};

/** A fresh folder under the system's temporary folder, removed with its contents at the end. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    /** Names of every entry in the folder, hidden ones included, sorted. */
    juce::StringArray list() const;

private:
    juce::File folder;
};

/** In a child after fork: replaces the process by the tool with args; exit status 127 if it
    cannot be started. */
[[noreturn]] void execTrisep (const std::vector<std::string>& args);

/** Starts the trisep binary with `args` in `workingFolder`, stdout and stderr going to files
    there. Returns the child's process id. */
int startTrisep (const std::vector<std::string>& args, const juce::File& workingFolder,
                 const juce::File& outFile, const juce::File& errFile);

/** Files that process `pid` has open in `folder` (named or nameless), read from /proc. */
int openFilesIn (int pid, const juce::File& folder);

/** Waits up to `seconds` until process `pid` has `count` files open in `folder`. */
bool waitForOpenFiles (int pid, const juce::File& folder, int count, double seconds = 20.0);

/** Runs the trisep binary to its end. */
RunResult runTrisep (const std::vector<std::string>& args, const juce::File& workingFolder);

/** Runs the trisep binary in `folder` with its stdin fed from memory through a pipe, its stdout
    read through another pipe (or, when `stdoutFile` is given, redirected into that file), stderr
    kept. */
RunResult runWithPipes (const std::vector<std::string>& args, const juce::File& folder,
                        const juce::MemoryBlock& input, const juce::File& stdoutFile = {});

/** Waits for a started child and collects its result. */
RunResult waitForTrisep (int pid, const juce::File& outFile, const juce::File& errFile);

/** Writes `audio` as a WAV file with the given bits (32 = float). */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
               int bitsPerSample = 32);

/** Reads a whole audio file; fails the current test when it cannot. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr,
                                    int* bitsPerSample = nullptr);

/** A test signal per channel: a steady tone (a different pitch per channel), clicks every
    half second, the last one `lastClickBeforeEnd` seconds before the end, and seeded noise. */
juce::AudioBuffer<float> makeMixture (int numChannels, double sampleRate, double seconds,
                                      double lastClickBeforeEnd = 0.1);
} // namespace trisep::test
