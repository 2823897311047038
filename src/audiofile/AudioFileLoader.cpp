/*
 * Opens audio from named files and standard input and checks what it reads before handing it on. A
 * named file goes through JUCE's format manager inside a WatchedStream, which shares a StreamState
 * with the AudioFileReader it becomes so the reader learns about seeks and short reads. Standard
 * input is handled by one of three routes, all under a process-wide lock: a redirected file is
 * reopened, a WAV on a pipe is read forward, and anything else is copied to a scratch file that
 * later opens reuse. load drains a reader into one buffer and refuses truncated input, and
 * replaceNonFinite zeros NaN and infinite samples.
 */
#include "audiofile/AudioFileLoader.h"

#include "audiofile/CompressedFormats.h"
#include "audiofile/Descriptors.h"
#include "audiofile/FlacTags.h"
#include "audiofile/InputDiagnosis.h"
#include "audiofile/ScratchFiles.h"
#include "audiofile/StandardStreams.h"
#include "audiofile/WavInfo.h"
#include "audiofile/WavStreamReader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace trisep
{
namespace
{
/** Passes reads through and tells the AudioFileReader what the decoder did: a read that
    delivered fewer bytes than asked for (JUCE's WAV and AIFF readers fill such gaps with
    silence) and the last position it moved to. A RIFF size of 0, as some programs writing to a
    pipe leave it, is shown to the WAV parser as "up to the end of the file", which is what
    such a writer means. */
class WatchedStream : public juce::InputStream
{
public:
    // Takes ownership of the source. The state is shared with the AudioFileReader built over the
    // same reader.
    WatchedStream (std::unique_ptr<juce::InputStream> source,
                   std::shared_ptr<AudioFileReader::StreamState> watch)
        : input (std::move (source)), state (std::move (watch))
    {
    }

    juce::int64 getTotalLength() override { return input->getTotalLength(); }
    bool isExhausted() override { return input->isExhausted(); }
    juce::int64 getPosition() override { return input->getPosition(); }
    // AudioFileReader reads sample 0 with lastSeek set to -1 and takes the recorded position as
    // the start of the sample data.
    bool setPosition (juce::int64 pos) override
    {
        state->lastSeek = pos;
        return input->setPosition (pos);
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto start = input->getPosition();
        const int got = input->read (destBuffer, maxBytesToRead);
        // The flag is never cleared here. A short read at the natural end of the file sets it as
        // well, and AudioFileReader resets it after its own setup read.
        if (got < maxBytesToRead)
            state->shortRead = true;
        // The patch is applied to the bytes just delivered, so the WAV parser only ever sees the
        // rewritten size.
        patchRiffSize (static_cast<char*> (destBuffer), start, got);
        return got;
    }

private:
    // Bytes 4 to 7 hold the RIFF size. It is patched only when this read covers all four bytes. A
    // read at 0 of 12 bytes finds them at data + 4, and a read at 2 of 10 bytes finds them at data
    // + 2. A read at 3 of 4 bytes ends at 7 and is left alone.
    void patchRiffSize (char* data, juce::int64 start, int got)
    {
        if (start == 0)
            isRiff = got >= 4 && std::memcmp (data, "RIFF", 4) == 0;
        if (!isRiff || start > 4 || start + got < 8)
            return;
        auto* size = data + (4 - start);
        // 0xFFFFFFFF is the largest 32-bit size, so the parser treats the data as running to the
        // end of the file.
        if (size[0] == 0 && size[1] == 0 && size[2] == 0 && size[3] == 0)
            std::memset (size, 0xFF, 4);
    }

    std::unique_ptr<juce::InputStream> input;
    std::shared_ptr<AudioFileReader::StreamState> state;
    // Decided afresh by every read that starts at 0, so a seek back to the start and a new read
    // re-test the signature.
    bool isRiff = false;
};

} // namespace

AudioFileLoader::AudioFileLoader()
{
    formats.registerBasicFormats();
    // After the basic formats: Ogg Vorbis is tried before Opus, and MP3, whose frames have the
    // weakest signature, last.
    formats.registerFormat (new OpusAudioFormat(), false);
    // The false argument keeps JUCE's own default format. Registration order is the order in which
    // createReaderFor tries the formats.
    formats.registerFormat (new Mp3AudioFormat(), false);
}

bool AudioFileLoader::checkInfo (const juce::String& name, const AudioFileInfo& info,
                                 juce::String& error)
{
    // Written as a negated range test so that a NaN sample rate, for which both comparisons are
    // false, is refused too.
    if (!(info.sampleRate >= minSampleRateHz && info.sampleRate <= maxSampleRateHz))
    {
        error = name + ": unsupported sample rate " + juce::String (info.sampleRate) + " Hz (" +
                juce::String (minSampleRateHz) + " to " + juce::String (maxSampleRateHz) +
                " Hz are supported)";
        return false;
    }
    if (info.numChannels < 1)
    {
        error = name + ": the file has no audio channels";
        return false;
    }
    return true;
}

std::unique_ptr<AudioFileReader> AudioFileLoader::open (const juce::File& file,
                                                        juce::String& error) const
{
    // Standard input is dispatched before the existence and folder checks, which apply only to
    // named files.
    if (StandardStreams::isStandardInput (file))
        return openStandardInput (error);

    const auto name = file.getFullPathName();
    if (!file.exists())
    {
        error = name + ": no such file";
        return {};
    }
    if (file.isDirectory())
    {
        error = name + ": is a folder, not an audio file";
        return {};
    }

    // An empty message means the file is regular. Any other message refuses it with that reason.
    if (error = describeNonRegularInput (file); error.isNotEmpty())
        return {};
    return openFile (file, name, error);
}

std::unique_ptr<AudioFileReader> AudioFileLoader::openFile (const juce::File& file,
                                                            const juce::String& name,
                                                            juce::String& error) const
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (!stream->openedOk())
    {
        error = name + ": cannot open: " + stream->getStatus().getErrorMessage();
        return {};
    }
    // Taken before any decoding. AudioFileReader uses it to work out how many frames the file
    // really holds.
    const auto fileSize = stream->getTotalLength();
    // JUCE's FLAC reader skips the comments: they are read here, from the same open file,
    // before its decoder takes the stream.
    const auto flacComments = FlacTags::read (*stream);
    // JUCE's WAV reader garbles INFO tags as most programs write them: read here the same way.
    const auto wavInfo = WavInfo::read (*stream);
    // The tag readers moved the position. Format detection has to start again at byte 0, and this
    // is done on the bare stream, so lastSeek is not touched.
    stream->setPosition (0);

    auto state = std::make_shared<AudioFileReader::StreamState>();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<WatchedStream> (std::move (stream), state)));
    if (reader == nullptr)
    {
        // For a copy of standard input the path is a scratch file, so the message names "stdin"
        // instead.
        error = describeUnreadableInput (file).replace (file.getFullPathName(), name);
        return {};
    }

    AudioFileInfo info;
    info.sampleRate = reader->sampleRate;
    info.numChannels = (int)reader->numChannels;
    info.formatName = reader->getFormatName();
    info.bitsPerSample = (int)reader->bitsPerSample;
    info.floatingPoint = reader->usesFloatingPointData;
    info.channelLayout = reader->getChannelLayout();
    info.metadata = reader->metadataValues;
    // JUCE's INFO entries are dropped and replaced by WavInfo's reading. Other WAV metadata keys
    // are kept.
    if (info.formatName.startsWithIgnoreCase ("WAV"))
    {
        for (const auto& key : reader->metadataValues.getAllKeys())
            if (WavInfo::isInfoKey (key))
                info.metadata.remove (juce::StringRef (key));
        info.metadata.addArray (wavInfo);
    }
    info.comments =
        info.formatName.startsWithIgnoreCase ("FLAC") ? flacComments : commentsOf (*reader);
    if (!checkInfo (name, info, error))
        return {};
    auto result = std::make_unique<AudioFileReader> (std::move (reader), state, file, fileSize);
    result->setName (name);
    // Read from the wrapper, not the header, because AudioFileReader shortens the length for
    // truncated files and replaces it for WAVs with an unknown length.
    info.numSamples = result->getLength();
    result->info = info;
    return result;
}

namespace
{
/** What became of standard input: it can be read once, so a copy is kept for later opens. */
struct StandardInputState
{
    // Serialises every open of standard input: the checks, the setting of consumed and the
    // recording of the copy all run under it.
    std::mutex lock;
    bool consumed = false;
    int copy = -1;       // a scratch file holding what arrived, once copied
    juce::File copyPath; // where the copy is opened again
};

// A function-local static, constructed once even when several threads call this together.
StandardInputState& standardInputState()
{
    static StandardInputState state;
    return state;
}
} // namespace

// The order of the checks matters. A reopenable file and an existing copy succeed without
// consuming anything. Only a live pipe is marked consumed, and that happens before anything is
// read, so a failed copy still makes any later call fail.
std::unique_ptr<AudioFileReader> AudioFileLoader::openStandardInput (juce::String& error) const
{
    const juce::String name ("stdin");
    auto& state = standardInputState();
    const std::lock_guard<std::mutex> hold (state.lock);

    const auto connection = StandardStreams::standardInputConnection();
    if (connection == StandardStreams::Connection::closed)
    {
        error = name + ": not open";
        return {};
    }
    // A redirected file is read as any file: it can seek, so nothing needs copying.
    if (connection == StandardStreams::Connection::reopenableFile)
        return openFile (StandardStreams::reopenStandardInput(), name, error);
    if (state.copy >= 0)
        return openFile (state.copyPath, name, error);
    if (state.consumed)
    {
        error = name + ": a stream can be read once; give - only once";
        return {};
    }
    if (connection == StandardStreams::Connection::terminal)
    {
        error = name + ": is a terminal; pipe audio into it, e.g. "
                       "sox in.flac -t wav - | trisep render - -o out.wav";
        return {};
    }
    state.consumed = true;

    // Reads from descriptor 0. Twelve bytes are enough for looksLikeWav, and the rewind lets the
    // WAV reader or the copy start at byte 0 again.
    auto forward = std::make_unique<ForwardInputStream> (0);
    char head[12] = {};
    const int got = forward->read (head, sizeof (head));
    forward->setPosition (0);
    if (WavStreamReader::looksLikeWav (head, (size_t)got))
        return openWavStream (std::move (forward), error);
    // Tested after the WAV check. An empty stream cannot look like WAV, so it always reaches this
    // test.
    if (got == 0)
    {
        error = name + ": empty: nothing arrived";
        return {};
    }
    return copyStandardInput (*forward, error);
}

std::unique_ptr<AudioFileReader>
AudioFileLoader::openWavStream (std::unique_ptr<juce::InputStream> forward,
                                juce::String& error) const
{
    const juce::String name ("stdin");
    auto stream = WavStreamReader::open (std::move (forward), error);
    if (stream == nullptr)
    {
        // WavStreamReader's reason comes without a name, so "stdin" is prefixed here.
        error = name + ": " + error;
        return {};
    }
    AudioFileInfo info;
    info.sampleRate = stream->sampleRate;
    info.numChannels = (int)stream->numChannels;
    info.formatName = stream->getFormatName();
    // The stream reader hands out floats whatever the encoding: its own tag says which.
    info.bitsPerSample = (int)stream->bitsPerSample;
    info.floatingPoint = stream->isFloatEncoded();
    info.channelLayout = stream->getChannelLayout();
    info.metadata = stream->metadataValues;
    if (!checkInfo (name, info, error))
        return {};
    auto result = std::make_unique<AudioFileReader> (std::move (stream), name);
    // This is 0 when the stream's header declares no length, because the streaming constructor
    // clamps a negative declared length to 0.
    info.numSamples = result->getLength();
    result->info = info;
    return result;
}

std::unique_ptr<AudioFileReader> AudioFileLoader::copyStandardInput (ForwardInputStream& forward,
                                                                     juce::String& error) const
{
    // Other formats need to seek (FLAC and Ogg look at the end, AIFF may keep its data after
    // other chunks): copy the stream to a file that only this process can reach.
    const juce::String name ("stdin");
    // Runs with the caller's lock on the standard-input state still held.
    const auto folder = scratch_files::temporaryFolder().getFullPathName();
    juce::File copyPath;
    const int copy =
        scratch_files::createReopenable (juce::File (folder), ".trisep-stdin-", copyPath);
    if (copy < 0)
    {
        error = name + ": cannot create a temporary copy in " + folder + ": " +
                juce::String (std::strerror (errno));
        return {};
    }
    std::vector<char> block (1 << 16);
    for (;;)
    {
        // Reads until the stream reports nothing more. getError below tells a clean end from a
        // failed read.
        const int n = forward.read (block.data(), (int)block.size());
        if (n <= 0)
            break;
        for (int done = 0; done < n;)
        {
            // writeSome may write only part of the block. The loop resumes after what was written,
            // and an interrupted call is retried without advancing.
            const auto w = descriptors::writeSome (copy, block.data() + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
            {
                error = name + ": cannot copy to a temporary file in " + folder + ": " +
                        juce::String (std::strerror (errno));
                // The descriptor is closed, copy stays -1 and consumed stays true, so a later open
                // of standard input fails with the read-once message.
                descriptors::close (copy);
                return {};
            }
            done += (int)w;
        }
    }
    if (const int failure = forward.getError(); failure != 0)
    {
        error = name + ": read failed: " + juce::String (std::strerror (failure));
        descriptors::close (copy);
        return {};
    }
    // Recorded only after the whole stream has been copied, so later opens reuse a complete copy
    // through openFile.
    standardInputState().copy = copy;
    standardInputState().copyPath = copyPath;
    return openFile (copyPath, name, error);
}

bool AudioFileLoader::load (
    const juce::File& file, juce::AudioBuffer<float>& samples, AudioFileInfo& info,
    juce::String& error,
    const std::function<bool (const AudioFileInfo&, juce::int64&, juce::int64&, juce::String&)>&
        chooseRange) const
{
    auto reader = open (file, error);
    if (reader == nullptr)
        return false;
    info = reader->getInfo();
    // An end of -1 means reading to the end.
    juce::int64 first = 0, end = -1;
    if (chooseRange != nullptr)
    {
        if (!chooseRange (info, first, end, error))
            return false;
        reader->setRange (first, end);
    }
    // With numSamples 1000 and first 100, end 400 gives 300, end -1 gives 900, and end 2000 is
    // capped to 900. With numSamples 0, meaning unknown, end 400 still gives 300.
    auto expected =
        end >= 0 && (info.numSamples == 0 || end < info.numSamples) ? end : info.numSamples;
    // A first beyond the end gives 0 rather than a negative size.
    expected = std::max<juce::int64> (0, expected - first);
    constexpr auto most = (juce::int64)std::numeric_limits<int>::max();
    auto tooLong = [&]
    {
        error = StandardStreams::describe (file) + ": too long to hold in memory (at most " +
                juce::String (most) + " samples per channel)";
        return false;
    };
    // AudioBuffer counts samples in int, so a longer channel cannot be held.
    if (expected > most)
        return tooLong();

    samples.setSize (info.numChannels, (int)expected, false, false, false);
    juce::AudioBuffer<float> block (info.numChannels, 65536);
    juce::int64 filled = 0;
    for (int n = reader->read (block); n > 0; n = reader->read (block))
    {
        if (filled + n > samples.getNumSamples())
        {
            // A stream of unknown length: grow by half again, as far as a buffer can go.
            if (filled + n > most)
                return tooLong();
            // With filled 100000, n 65536 and a buffer of 100000, the new size is max(165536,
            // 100000 + 50000 + 65536) = 215536, capped at the int maximum.
            const auto grown = std::min (most, std::max (filled + n, filled + filled / 2 + 65536));
            samples.setSize (info.numChannels, (int)grown, true, false, true);
        }
        for (int ch = 0; ch < info.numChannels; ++ch)
            samples.copyFrom (ch, (int)filled, block, ch, 0, n);
        filled += n;
    }
    // A cut file fails as a whole, even though samples already holds what was read.
    if (reader->isTruncated())
    {
        error = reader->getWarning();
        return false;
    }
    // Trims any space reserved beyond what actually arrived, whether the header's length was too
    // long or the buffer had grown in steps.
    samples.setSize (info.numChannels, (int)filled, true, false, true);
    info.numSamples = filled;
    return true;
}

juce::int64 AudioFileLoader::replaceNonFinite (juce::AudioBuffer<float>& samples) noexcept
{
    return replaceNonFinite (samples, samples.getNumSamples());
}

// Only the first numSamples of each channel are scanned, so the caller must pass a count no larger
// than the buffer's length. A chunk buffer that is only partly filled leaves its stale tail
// untouched.
juce::int64 AudioFileLoader::replaceNonFinite (juce::AudioBuffer<float>& samples,
                                               int numSamples) noexcept
{
    juce::int64 count = 0;
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
    {
        auto* data = samples.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (!std::isfinite (data[i]))
            {
                data[i] = 0.0f;
                ++count;
            }
        }
    }
    return count;
}
} // namespace trisep
