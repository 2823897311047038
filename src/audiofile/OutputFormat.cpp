#include "audiofile/OutputFormat.h"

namespace trisep
{
std::string OutputFormat::resolve (std::optional<FileFormat> format,
                                   std::optional<SampleEncoding> encoding,
                                   FileFormat fallbackFormat, OutputFormat& result)
{
    result.format = format.value_or (fallbackFormat);
    const bool isWav = result.format == FileFormat::wav;
    result.encoding = encoding.value_or (isWav ? SampleEncoding::float32 : SampleEncoding::int24);

    if (result.encoding == SampleEncoding::float32 && !isWav)
        return (result.format == FileFormat::flac ? "FLAC" : "AIFF") +
               std::string (" cannot hold 32-bit float samples; use --bits 16 or 24, "
                            "or --format wav");

    return {};
}

std::string OutputFormat::resolveFor (std::optional<FileFormat> format,
                                      std::optional<SampleEncoding> encoding, const Source& source,
                                      OutputFormat& result)
{
    const auto canHold = [] (FileFormat container, SampleEncoding e)
    { return container == FileFormat::wav || e != SampleEncoding::float32; };

    if (!format.has_value() && source.container.has_value() &&
        (!encoding.has_value() || canHold (*source.container, *encoding)))
        format = source.container;
    const auto container = format.value_or (FileFormat::wav);

    if (!encoding.has_value() && source.container.has_value())
    {
        if (source.floatingPoint || source.bitsPerSample > 24)
            encoding = canHold (container, SampleEncoding::float32) ? SampleEncoding::float32
                                                                    : SampleEncoding::int24;
        else if (source.bitsPerSample > 16)
            encoding = SampleEncoding::int24;
        else if (source.bitsPerSample > 0)
            encoding = SampleEncoding::int16;
    }
    return resolve (container, encoding, FileFormat::wav, result);
}

juce::String OutputFormat::getExtension() const
{
    switch (format)
    {
    case FileFormat::flac:
        return ".flac";
    case FileFormat::aiff:
        return ".aiff";
    case FileFormat::wav:
        break;
    }
    return ".wav";
}

int OutputFormat::getBitsPerSample() const noexcept
{
    switch (encoding)
    {
    case SampleEncoding::int16:
        return 16;
    case SampleEncoding::int24:
        return 24;
    case SampleEncoding::float32:
        break;
    }
    return 32;
}

std::unique_ptr<juce::AudioFormat> OutputFormat::createAudioFormat() const
{
    switch (format)
    {
    case FileFormat::flac:
        return std::make_unique<juce::FlacAudioFormat>();
    case FileFormat::aiff:
        return std::make_unique<juce::AiffAudioFormat>();
    case FileFormat::wav:
        break;
    }
    return std::make_unique<juce::WavAudioFormat>();
}

juce::String OutputFormat::describe() const
{
    const juce::String name = format == FileFormat::wav    ? "WAV"
                              : format == FileFormat::flac ? "FLAC"
                                                           : "AIFF";
    if (encoding == SampleEncoding::float32)
        return name + " 32-bit float";
    return name + " " + juce::String (getBitsPerSample()) + "-bit";
}

std::optional<FileFormat> parseFileFormat (const std::string& text)
{
    const auto t = juce::String (text).trim().toLowerCase();
    if (t == "wav")
        return FileFormat::wav;
    if (t == "flac")
        return FileFormat::flac;
    if (t == "aiff" || t == "aif")
        return FileFormat::aiff;
    return std::nullopt;
}

std::optional<SampleEncoding> parseSampleEncoding (const std::string& text)
{
    const auto t = juce::String (text).trim().toLowerCase();
    if (t == "16")
        return SampleEncoding::int16;
    if (t == "24")
        return SampleEncoding::int24;
    if (t == "32f")
        return SampleEncoding::float32;
    return std::nullopt;
}

std::optional<FileFormat> formatFromReaderName (const juce::String& formatName)
{
    if (formatName.startsWithIgnoreCase ("WAV"))
        return FileFormat::wav;
    if (formatName.startsWithIgnoreCase ("FLAC"))
        return FileFormat::flac;
    if (formatName.startsWithIgnoreCase ("AIFF"))
        return FileFormat::aiff;
    return std::nullopt;
}

std::optional<FileFormat> formatFromExtension (const juce::String& fileName)
{
    const auto name = fileName.fromLastOccurrenceOf ("/", false, false);
    const auto ext = name.fromLastOccurrenceOf (".", true, false).toLowerCase();
    if (ext == ".wav")
        return FileFormat::wav;
    if (ext == ".flac")
        return FileFormat::flac;
    if (ext == ".aif" || ext == ".aiff")
        return FileFormat::aiff;
    return std::nullopt;
}
} // namespace trisep
