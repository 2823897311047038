#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace trisep
{
/** What the decoders here share: any channel count, no bit depths to choose, no writer. */
class DecodeOnlyFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

/** MP3 input through libmpg123: gapless (the encoder's delay and padding, when its LAME/Xing
    header gives them, are removed, so the samples line up with what was encoded), decoded to
    float, seeking by frame index. Only streams that start with an ID3v2 tag or an MPEG audio
    frame are taken, so that no other file is mistaken for MP3. Reading only. */
class Mp3AudioFormat : public DecodeOnlyFormat
{
public:
    Mp3AudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream,
                                              bool deleteStreamIfOpeningFails) override;
};

/** Ogg Opus input through libopusfile: 48 kHz float, the pre-skip removed, seeking by sample.
    Reading only. */
class OpusAudioFormat : public DecodeOnlyFormat
{
public:
    OpusAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {48000}; }
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream,
                                              bool deleteStreamIfOpeningFails) override;
};

/** The tags of a reader that these formats created, as Vorbis comments ("NAME=value", in the
    file's order): an Opus file's own; an MP3's ID3v2 text frames under their Vorbis names
    (TIT2 as TITLE, TXXX by its description, ...; ID3v1 when it has no ID3v2). Empty for any
    other reader. */
juce::StringArray commentsOf (const juce::AudioFormatReader& reader);
} // namespace trisep
