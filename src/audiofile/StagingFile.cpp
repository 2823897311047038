/*
 * Stages float audio in a nameless scratch file: open creates it, append interleaves each block's
 * channels and writes them, rewind seeks back to the start, and read splits frames back into a
 * buffer's channels. Calls follow that order, and append and read share the interleaved vector as
 * reusable scratch space. transferAll loops the descriptor calls until every byte has moved or the
 * end of the file is reached.
 */
#include "audiofile/StagingFile.h"

#include "audiofile/Descriptors.h"
#include "audiofile/ScratchFiles.h"

#include <cerrno>
#include <cstring>

namespace trisep
{
namespace
{
/** Writes or reads all `bytes`, retrying short transfers and interruptions. Returns the bytes
    moved (fewer only at the end of the file when reading) or -1 with errno set. */
template <typename Transfer, typename Byte>
long long transferAll (Transfer transfer, Byte* data, size_t bytes)
{
    size_t done = 0;
    while (done < bytes)
    {
        const auto n = transfer (data + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // Zero bytes means end of file on reading; on writing it also stops the loop, and the
        // caller sees a short count.
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (long long)done;
}
} // namespace

StagingFile::~StagingFile()
{
    // fd stays -1 when open was never called or failed.
    if (fd >= 0)
        descriptors::close (fd);
}

juce::String StagingFile::describe (const char* what, int code) const
{
    return folder.getFullPathName() + ": " + what +
           " a scratch file: " + juce::String (std::strerror (code));
}

bool StagingFile::open (const juce::File& where, int numChannels, juce::String& error)
{
    folder = where;
    channels = numChannels;
    fd = scratch_files::createNameless (folder, ".trisep-staging-");
    if (fd < 0)
    {
        error = describe ("cannot create", errno);
        return false;
    }
    return true;
}

bool StagingFile::append (const juce::AudioBuffer<float>& audio, int numSamples,
                          juce::String& error)
{
    jassert (fd >= 0 && audio.getNumChannels() >= channels);
    // One channel is its own interleaving: written as it stands, without a copy.
    const float* samples = audio.getReadPointer (0);
    if (channels > 1)
    {
        // Frame i holds every channel's sample i: with 2 channels, channel 1's sample 3 lands at 3
        // * 2 + 1 = 7.
        interleaved.resize ((size_t)numSamples * (size_t)channels);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = audio.getReadPointer (ch);
            float* out = interleaved.data() + ch;
            for (int i = 0; i < numSamples; ++i)
                out[(size_t)i * (size_t)channels] = in[i];
        }
        samples = interleaved.data();
    }
    const size_t bytes = (size_t)numSamples * (size_t)channels * sizeof (float);
    const auto written =
        transferAll ([this] (const char* d, size_t n) { return descriptors::writeSome (fd, d, n); },
                     reinterpret_cast<const char*> (samples), bytes);
    if (written == (long long)bytes)
        return true;
    // A short write with no error, such as a zero-byte transfer, is reported as ENOSPC.
    error = describe ("cannot write", written < 0 ? errno : ENOSPC);
    return false;
}

bool StagingFile::rewind (juce::String& error)
{
    if (descriptors::seekTo (fd, 0))
        return true;
    error = describe ("cannot read back", errno);
    return false;
}

int StagingFile::read (juce::AudioBuffer<float>& dest, juce::String& error)
{
    jassert (fd >= 0 && dest.getNumChannels() >= channels);
    // Each call asks for capacity frames; transferAll returns fewer only when the end of the file
    // is reached.
    const int capacity = dest.getNumSamples();
    // One channel is read straight into place.
    float* samples = dest.getWritePointer (0);
    if (channels > 1)
    {
        interleaved.resize ((size_t)capacity * (size_t)channels);
        samples = interleaved.data();
    }
    const size_t frameBytes = (size_t)channels * sizeof (float);
    const auto got =
        transferAll ([this] (char* d, size_t n) { return descriptors::readSome (fd, d, n); },
                     reinterpret_cast<char*> (samples), (size_t)capacity * frameBytes);
    if (got < 0)
    {
        error = describe ("cannot read back", errno);
        return -1;
    }
    // Trailing bytes of a partial frame are dropped: with 2 channels (8-byte frames), 4100 bytes
    // give 512 frames.
    const int frames = (int)((size_t)got / frameBytes);
    // Mono data was already read straight into channel 0, so only multichannel reads are split
    // out.
    for (int ch = 0; channels > 1 && ch < channels; ++ch)
    {
        const float* in = interleaved.data() + ch;
        float* out = dest.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
            out[i] = in[(size_t)i * (size_t)channels];
    }
    return frames;
}
} // namespace trisep
