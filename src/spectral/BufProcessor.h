#pragma once

#include "spectral/OverlapAddProcessor.h"

#include <vector>

namespace trisep
{
/** Keeps the magnitudes of the most recent frame: the spectrum tap of the display. */
class BufProcessor : public OverlapAddProcessor
{
public:
    /** Reserves room for N/2 + 1 magnitudes. Allocates (prepare time). */
    void prepareToProcess (int bufferSize) override;

    /** Stores |X[k]| (single-precision hypotenuse) of every bin. Real-time safe once prepared. */
    void processSpectrum (std::vector<std::complex<float>>& spectrum) override;

    /** Copies the magnitudes of the last frame (empty before the first frame). Allocates only
        when out's capacity is too small. Same thread as the engine. */
    void getBuffer (std::vector<float>& out) const;

    /** The magnitudes of the last frame, linear, one per bin. Same thread as the engine. */
    const std::vector<float>& getMagnitudes() const noexcept { return buffer; }

private:
    std::vector<float> buffer;
};
} // namespace trisep
