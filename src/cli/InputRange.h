#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace trisep
{
/** A point in a file as the user gives it: seconds ("12.5", "1:02.5", "1:00:00") or a count
    of samples ("44100s"). */
struct TimePoint
{
    bool inSamples = false;
    double seconds = 0.0;
    juce::int64 samples = 0;

    /** Parses the forms above. Returns nothing for anything else (signs, exponents, minutes or
        seconds of 60 and more after a colon, nothing but a colon). */
    static std::optional<TimePoint> parse (const std::string& text);

    /** The sample this point falls on at `sampleRate` Hz (rounded to the nearest). */
    juce::int64 toSamples (double sampleRate) const noexcept;

    /** As the user wrote it, for messages: "12.5 s" or "44100 samples". */
    juce::String describe() const;
};

/** The part of each input that --start and --end select.

    The separator's output at a sample depends on the input around it: up to its latency after
    (its look-ahead) and the frames before (its medians remember a few hundred milliseconds),
    and on where its analysis frames fall. So a range is processed with context: reading starts
    at `warmUpStart` (before --start, on a multiple of the frame pattern's period so that the
    frames fall where a whole-file run puts them) and goes on for a latency after --end; only
    the output from --start to --end is kept. For `split` this equals the same samples of a
    whole-file run bit for bit; for `render` to float rounding (the plug-in's crossover filters
    remember the input for ever, decaying). */
struct InputRange
{
    std::optional<TimePoint> start; // --start, unset: the beginning
    std::optional<TimePoint> end;   // --end, unset: the end

    /** True when neither is set. */
    bool isWhole() const noexcept { return !start.has_value() && !end.has_value(); }

    /** The samples `first` to `last` (exclusive; -1: to the end) selected in a file of
        `length` samples per channel at `sampleRate` (`length` 0 when unknown). Returns false
        with a one-line reason naming `name` when the range is empty or starts past the end. */
    bool resolve (double sampleRate, juce::int64 length, const juce::String& name,
                  juce::int64& first, juce::int64& last, juce::String& error) const;

    /** Where to start reading for output from `first` on, for a processor of `latency`
        samples whose frames repeat every `period` samples: at least four latencies and a
        second before `first`, on a multiple of `period`, never before 0. */
    static juce::int64 warmUpStart (juce::int64 first, int latency, double sampleRate,
                                    juce::int64 period) noexcept;

    /** The period of the separators' frame pattern: every frame and hop is a power of two of at
        most 65536 samples. */
    static constexpr juce::int64 framePeriod = 65536;
};
} // namespace trisep
