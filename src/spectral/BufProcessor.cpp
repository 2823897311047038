/*
 * Keeps the linear magnitude of every bin of the latest analysed frame, overwriting the previous
 * frame, for the display to copy out.
 */
#include "spectral/BufProcessor.h"

#include <cmath>

namespace trisep
{
void BufProcessor::prepareToProcess (int bufferSize)
{
    // Reserving N/2 + 1 here lets the resize in processSpectrum fit without allocating for spectra
    // of that length.
    buffer.reserve ((size_t)bufferSize / 2 + 1);
}

void BufProcessor::processSpectrum (std::vector<std::complex<float>>& spectrum)
{
    buffer.resize (spectrum.size());
    for (size_t k = 0; k < spectrum.size(); ++k)
        buffer[k] = std::hypot (spectrum[k].real(), spectrum[k].imag());
}

void BufProcessor::getBuffer (std::vector<float>& out) const
{
    out.assign (buffer.begin(), buffer.end());
}
} // namespace trisep
