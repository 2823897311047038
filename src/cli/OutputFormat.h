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
