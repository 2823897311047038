#pragma once

#include <array>
#include <memory>
#include <vector>

namespace trisep
{
class FilterBank;

/** Scale conversions by number; the numbers are fixed because filter-bank cache positions and
    stored defaults refer to them. The display uses Identity, Decibel and LogOffset. */
enum class ScaleKind : int
{
    Identity = 0,
    Normalised = 1,
    Decibel = 2,
    LogOffset = 3,
    LogPlusOne = 4,
    LogWarp = 5,
    Mel = 6,
    MelAlias = 7,
    MelInverse = 8,
    MelInverseAlias = 9,
    DecibelInverse = 10,
    MelCompressed = 11,
    NaturalLog = 12,
    Exp = 13
};

/** Maps values between a linear range and a normalised display position, and re-bins spectra
    onto a display scale with cached filter banks. The mappings are stateless; the bank cache is
    not thread-safe (one Scale per Curve, used from the thread that updates that curve). */
class Scale
{
public:
    /** An empty filter-bank cache. */
    Scale();
    ~Scale();

    /** Forward mapping of x with the range lo..hi (hi > lo); see ScaleKind for the input each kind
        expects. Real-time safe. */
    static float mapToScale (ScaleKind kind, float x, float lo, float hi) noexcept;

    /** Inverse mapping of a scale position y; most kinds return a normalised linear position,
        Normalised a value in range units, Decibel an amplitude. Real-time safe. */
    static float mapFromScale (ScaleKind kind, float y, float lo, float hi) noexcept;

    /** mapToScale over every element in place, multiplying by reciprocal ranges; a range not
        above 1e-15 maps to 0 instead of dividing by it. Real-time safe. */
    static void mapVectorToScale (ScaleKind kind, std::vector<float>& values, float lo,
                                  float hi) noexcept;

    /** Cache position of a kind's filter bank (0..5), or -1 for kinds without one. */
    static int filterBankPosition (ScaleKind kind) noexcept;

    /** Re-bins a linear magnitude spectrum (bins from 0 Hz to sampleRate / 2) into numFilters
        bands evenly spaced on the kind's scale. Identity with numFilters inputs copies them.
        Kinds without a filter bank, a rate that is not positive or an empty input give
        numFilters zeros. Allocates when a bank is first built or rebuilt. */
    void applyFilterBank (ScaleKind kind, std::vector<float>& out,
                          const std::vector<float>& magnitudes, float sampleRate, int numFilters);

    /** The cached bank of a cache position, or null before its first use (for inspection). */
    const FilterBank* getFilterBank (int position) const noexcept;

    /** Number of filter-bank cache positions. */
    static constexpr int numFilterBanks = 6;

private:
    std::array<std::unique_ptr<FilterBank>, numFilterBanks> banks;
};
} // namespace trisep
