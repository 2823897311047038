/*
 * Turns the user's optional container and bit depth into a writable OutputFormat, and describes
 * and creates the JUCE writer for it. resolveFor fills in only what the user left unset, taking it
 * from the input's own format, then hands over to resolve. resolve applies a fallback container
 * and holds the one check: 32-bit float only in a container that can hold float. The parse
 * functions map command-line text and file names onto the enums.
 */
#include "audiofile/OutputFormat.h"

#include "audiofile/AudioFormats.h"

namespace trisep
{
std::string OutputFormat::resolve (std::optional<FileFormat> format,
                                   std::optional<SampleEncoding> encoding,
                                   FileFormat fallbackFormat, OutputFormat& result)
{
    result.format = format.value_or (fallbackFormat);
    const auto& entry = AudioFormats::of (result.format);
    // Unset bits take float32 where the container holds float, else int24, so a container without
    // float and no --bits gives 24-bit.
    result.encoding =
        encoding.value_or (entry.holdsFloat ? SampleEncoding::float32 : SampleEncoding::int24);

    // Only an explicit float request can fail here, since the default never picks float for a
    // container that cannot hold it.
    if (result.encoding == SampleEncoding::float32 && !entry.holdsFloat)
        return entry.name + std::string (" cannot hold 32-bit float samples; use --bits 16 or 24, "
                                         "or --format wav");

    return {};
}

std::string OutputFormat::resolveFor (std::optional<FileFormat> format,
                                      std::optional<SampleEncoding> encoding, const Source& source,
                                      OutputFormat& result)
{
    const auto canHold = [] (FileFormat container, SampleEncoding e)
    { return AudioFormats::of (container).holdsFloat || e != SampleEncoding::float32; };

    // The source's container is kept only when no format was named and any bits asked for fit it.
    // A source container without float, given --bits 32f, falls through to WAV.
    if (!format.has_value() && source.container.has_value() &&
        (!encoding.has_value() || canHold (*source.container, *encoding)))
        format = source.container;
    const auto container = format.value_or (FileFormat::wav);

    if (!encoding.has_value() && source.container.has_value())
    {
        // Float sources, or those wider than 24 bits, get float where the container holds it, else
        // 24 bits. 20 bits gives 24, and 8 or 12 give 16. A depth of 0 leaves the encoding to
        // resolve's default.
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
    return AudioFormats::of (format).writtenExtension;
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
    // float32 leaves the switch to reach this return, as would any value outside the three cases.
    return 32;
}

std::unique_ptr<juce::AudioFormat> OutputFormat::createAudioFormat() const
{
    return AudioFormats::of (format).makeWriter();
}

juce::String OutputFormat::describe() const
{
    const juce::String name = AudioFormats::of (format).name;
    if (encoding == SampleEncoding::float32)
        return name + " 32-bit float";
    return name + " " + juce::String (getBitsPerSample()) + "-bit";
}

std::optional<FileFormat> parseFileFormat (const std::string& text)
{
    const auto t = juce::String (text).trim();
    for (const auto& entry : AudioFormats::all())
        if (entry.written.has_value() && t.equalsIgnoreCase (entry.optionName))
            return entry.written;
    // An extension without its dot names its format too ("aif").
    return t.isEmpty() ? std::nullopt : AudioFormats::fromExtension ("." + t);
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

std::optional<FileFormat> formatFromExtension (const juce::String& fileName)
{
    // Only the part after the last slash is searched for a dot, so a dot in a folder name
    // ("my.mixes/track") is not taken for an extension.
    const auto name = fileName.fromLastOccurrenceOf ("/", false, false);
    return AudioFormats::fromExtension (name.fromLastOccurrenceOf (".", true, false));
}
} // namespace trisep
