/*
 * Parses the --start and --end time forms and turns them into sample positions in a file.
 * TimePoint::parse accepts either a digit count ending in 's' or up to three colon-separated
 * fields, of which only the last may carry a fraction. InputRange::resolve converts both ends into
 * [first, last), with -1 for an open end, and rejects empty ranges or ranges that start past the
 * end. warmUpStart then steps back from first so that processing sees the same context a
 * whole-file run would.
 */
#include "cli/InputRange.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
namespace
{
bool allDigits (const std::string& text) noexcept
{
    // Empty text counts as not digits, so an empty field, as in "1:" or ":5", fails the parse.
    return !text.empty() &&
           std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

/** Digits with an optional fraction: "12", "12.5", ".5"; nothing else. */
std::optional<double> parseDecimal (const std::string& text)
{
    const auto dot = text.find ('.');
    const auto whole = text.substr (0, dot);
    const auto fraction = dot == std::string::npos ? std::string() : text.substr (dot + 1);
    // "12." passes with an empty fraction and reads as 12; "." alone fails because both parts are
    // empty; a second dot lands in the fraction and fails allDigits; a sign fails allDigits on the
    // whole part.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !allDigits (whole)) ||
        (dot != std::string::npos && !fraction.empty() && !allDigits (fraction)) ||
        whole.size() > 12)
        return std::nullopt;
    // Only digits and at most one dot reach strtod, so it consumes the whole text.
    return std::strtod (text.c_str(), nullptr);
}
} // namespace

std::optional<TimePoint> TimePoint::parse (const std::string& text)
{
    TimePoint point;
    // A trailing 's' marks a sample count, e.g. "44100s" is 44100 samples; at most 15 digits keeps
    // stoll inside the int64 range.
    if (text.size() > 1 && text.back() == 's')
    {
        const auto digits = text.substr (0, text.size() - 1);
        if (!allDigits (digits) || digits.size() > 15)
            return std::nullopt;
        point.inSamples = true;
        point.samples = std::stoll (digits);
        return point;
    }

    // [[h:]m:]s, the fields after the first below 60.
    std::vector<std::string> fields;
    // Splits on every colon; when no colon remains, substr takes the rest, so "1:02.5" gives {"1",
    // "02.5"} and "5" gives {"5"}.
    for (size_t from = 0;;)
    {
        const auto colon = text.find (':', from);
        fields.push_back (text.substr (from, colon - from));
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    if (fields.size() > 3)
        return std::nullopt;
    double total = 0.0;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const bool last = i + 1 == fields.size();
        const auto value = last ? parseDecimal (fields[i])
                                : (allDigits (fields[i]) && fields[i].size() <= 9
                                       ? std::optional<double> (std::stod (fields[i]))
                                       : std::nullopt);
        if (!value.has_value() || (i > 0 && *value >= 60.0))
            return std::nullopt;
        // Horner-style accumulation: "1:02.5" gives 0*60+1 = 1, then 1*60+2.5 = 62.5 s; the first
        // field is not capped at 60, so "90:00" is 5400 s.
        total = total * 60.0 + *value;
    }
    point.seconds = total;
    return point;
}

juce::int64 TimePoint::toSamples (double sampleRate) const noexcept
{
    // Rounded to the nearest sample: 12.5 s at 44100 Hz is 551250.
    return inSamples ? samples : (juce::int64)std::llround (seconds * sampleRate);
}

juce::String TimePoint::describe() const
{
    return inSamples ? juce::String (samples) + " samples" : juce::String (seconds) + " s";
}

bool InputRange::resolve (double sampleRate, juce::int64 length, const juce::String& name,
                          juce::int64& first, juce::int64& last, juce::String& error) const
{
    first = start.has_value() ? start->toSamples (sampleRate) : 0;
    last = end.has_value() ? end->toSamples (sampleRate) : -1;
    // An end at or before the start is an empty range; an unset end (-1) is never compared.
    if (last >= 0 && last <= first)
    {
        error = name + ": --end " + end->describe() + " is not after --start " +
                (start.has_value() ? start->describe() : juce::String ("0 s")) + " (sample " +
                juce::String (last) + " <= " + juce::String (first) + " at " +
                juce::String (sampleRate) + " Hz)";
        return false;
    }
    // Checked only when the length is known; at length 0 every start passes.
    if (length > 0 && first >= length)
    {
        error = name + ": --start " + start->describe() + " is past the end of the file (" +
                juce::String ((double)length / sampleRate, 3) + " s, " + juce::String (length) +
                " samples)";
        return false;
    }
    return true;
}

juce::int64 InputRange::warmUpStart (juce::int64 first, int latency, double sampleRate,
                                     juce::int64 period) noexcept
{
    // Four latencies plus one second, rounded up: with latency 2048 at 44100 Hz the context is
    // 52292, so first 200000 gives earliest 147708, which rounds down to 131072 with period 65536.
    const auto context = 4 * (juce::int64)latency + (juce::int64)std::ceil (sampleRate);
    const auto earliest = first - context;
    if (earliest <= 0)
        return 0;
    // Rounding down keeps at least the full context before first.
    return earliest / period * period;
}
} // namespace trisep
