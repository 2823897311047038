#pragma once

#include <optional>
#include <string>

namespace trisep
{
/** A gain reduction applied to every output of a file, so that integer formats keep stems that
    rise above full scale and the stems still sum to the input (scaled by the same gain). */
struct Headroom
{
    /** The largest fixed reduction, dB: beyond it a 16-bit file would keep less than 6 bits. */
    static constexpr double maxDb = 60.0;

    bool automatic = false; // found per file from the outputs' peak, as small as will do
    double db = 0.0;        // fixed reduction, dB, 0 to maxDb

    /** Parses "auto" or a number of dB from 0 to maxDb; nothing for anything else. */
    static std::optional<Headroom> parse (const std::string& text);

    /** The reduction, dB, that brings a peak (largest absolute sample) to full scale at most:
        0 up to a peak of 1, else 20 log10 (peak) rounded up to a hundredth of a dB, plus one
        more hundredth, so that no rounding of the gain or the samples can let one over. */
    static double reductionForPeak (double peak);

    /** The factor the samples are multiplied by for a reduction of `db`. */
    static float gainFor (double db);
};
} // namespace trisep
