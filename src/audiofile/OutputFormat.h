#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <string>

namespace trisep
{
/** Container formats the tool writes. */
enum class FileFormat
{
    wav,
    flac,
    aiff
};

/** Sample encodings the tool writes: integer PCM or 32-bit IEEE float. */
enum class SampleEncoding
{
    int16,
    int24,
    float32
};

/** A container format with its sample encoding, checked to be writable by JUCE's writers.

    WAV takes 16, 24 or 32-bit float; FLAC and AIFF take 16 or 24 bits only, because JUCE writes
    them as integers.
*/
struct OutputFormat
{
    FileFormat format = FileFormat::wav;
    SampleEncoding encoding = SampleEncoding::float32;

    /** Resolves the user's choices into a writable format. An unset format falls back to
        `fallbackFormat`; unset bits default to 32-bit float for WAV and 24 bits otherwise.
        Returns an empty string on success, else the reason the combination cannot be written. */
    static std::string resolve (std::optional<FileFormat> format,
                                std::optional<SampleEncoding> encoding, FileFormat fallbackFormat,
                                OutputFormat& result);

    /** What an input holds, for outputs that keep its format: its container when the tool can
        write that container (nothing for a lossy or unknown one) and its sample encoding. */
    struct Source
    {
        std::optional<FileFormat> container;
        int bitsPerSample = 0;
        bool floatingPoint = false;
    };

    /** As resolve, but what the user left unset follows `source`: its container when that can
        hold the encoding asked for, its bit depth when the container can hold it (8 and 12 bits
        widen to 16, 20 to 24; 32-bit integers become 32-bit float in WAV, 24 bits elsewhere).
        A lossy or unknown source gives 32-bit float WAV: its decoded samples are floats that
        may exceed full scale, and re-encoding them lossily would lose more. */
    static std::string resolveFor (std::optional<FileFormat> format,
                                   std::optional<SampleEncoding> encoding, const Source& source,
                                   OutputFormat& result);

    /** True for 16 and 24-bit integers: formats that clip at full scale. */
    bool isInteger() const noexcept { return encoding != SampleEncoding::float32; }

    /** The file name extension with its dot, e.g. ".flac". */
    juce::String getExtension() const;

    /** Bits per sample as JUCE's writers take them (32 means float for WAV). */
    int getBitsPerSample() const noexcept;

    /** Creates the JUCE format object that writes this format. */
    std::unique_ptr<juce::AudioFormat> createAudioFormat() const;

    /** Human-readable description, e.g. "FLAC 24-bit". */
    juce::String describe() const;
};

/** Parses "wav", "flac" or "aiff" (any case). */
std::optional<FileFormat> parseFileFormat (const std::string& text);

/** Parses "16", "24" or "32f". */
std::optional<SampleEncoding> parseSampleEncoding (const std::string& text);

/** The format a file name's extension names (.wav, .flac, .aif, .aiff), if any. */
std::optional<FileFormat> formatFromExtension (const juce::String& fileName);
} // namespace trisep
