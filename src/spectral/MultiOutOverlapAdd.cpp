#include "spectral/MultiOutOverlapAdd.h"
#include "dsp/MemoryBytes.h"

#include <algorithm>

namespace trisep
{
MultiOutOverlapAdd::MultiOutOverlapAdd (int bufferSize)
    : outputRings ((size_t)numOutputs), outputFrames ((size_t)numOutputs),
      outputSpectra ((size_t)numOutputs), queues ((size_t)numOutputs)
{
    setBufferSize (bufferSize);
}

void MultiOutOverlapAdd::addProcessor (MultiOutOverlapAddProcessor* processor)
{
    processors.push_back (processor);
}

void MultiOutOverlapAdd::setBufferSize (int bufferSize)
{
    analyser.prepare (bufferSize);
    const size_t n = (size_t)bufferSize;
    // The accumulator only ever spans one frame, so a ring of N cells holds it exactly.
    for (auto& ring : outputRings)
        ring.setSize (bufferSize);
    for (auto& frame : outputFrames)
        frame.assign (n, 0.0f);
    for (auto& spectrum : outputSpectra)
        spectrum.assign (n / 2 + 1, {});
    setMaximumBlockSize (maximumBlockSize);
    reset();
}

void MultiOutOverlapAdd::setMaximumBlockSize (int numSamples)
{
    maximumBlockSize = std::max (numSamples, 1);
    // After a pull at most N samples stay queued (the primed lag); a block adds at most its own
    // length plus one hop.
    for (auto& q : queues)
        q.reserve (getBufferSize() + analyser.getHop() + maximumBlockSize);
}

void MultiOutOverlapAdd::reset (int numSilentSamples) noexcept
{
    const int silence = std::max (numSilentSamples, 0);
    analyser.reset (silence);
    // Frames of silence leave nothing in the accumulators.
    for (auto& ring : outputRings)
        ring.clear();
    // Sample m of each stream belongs to input sample m; N zeros in front make the lag exactly N
    // from the first pull on, whatever the block sizes. Of those, the silence's frames have
    // delivered (and its pulls taken) all but N minus the samples still unframed.
    const int unframed = silence - countFrames (silence) * analyser.getHop();
    for (auto& q : queues)
    {
        q.clear();
        q.push (nullptr, getBufferSize() - unframed);
    }
}

void MultiOutOverlapAdd::feed (const float* samples, int numSamples) noexcept
{
    analyser.feed (samples, numSamples, [this] { synthesise(); });
}

void MultiOutOverlapAdd::synthesise() noexcept
{
    const int n = getBufferSize();
    const int hop = analyser.getHop();
    const Spectrum& spectrum = analyser.getSpectrum();

    // Each output starts as a copy of the input, unless every processor writes every bin of
    // every output anyway.
    const bool copyInput = std::any_of (processors.begin(), processors.end(),
                                        [] (const MultiOutOverlapAddProcessor* p)
                                        { return !p->writesEveryOutputBin(); }) ||
                           processors.empty();
    if (copyInput)
        for (auto& out : outputSpectra)
            out.assign (spectrum.begin(), spectrum.end());

    for (auto* p : processors)
        p->processSpectrum (spectrum, outputSpectra);

    RealFft& fft = analyser.getTransform();
    // FFTW's inverse leaves out the 1/N. With the forward scale 2/hop, the analysis and synthesis
    // Hann windows and four overlapping frames, 0.33 leaves a steady gain of about 0.99 (0.991 for
    // N = 512, 0.990 for N = 8192) rather than exactly 1; nothing compensates for it.
    const float gain = (float)(0.66 * 0.5);
    const size_t numBins = spectrum.size();
    for (int j = 0; j < numOutputs; ++j)
    {
        // A processor that left a spectrum of the wrong length gets it cut or zero-extended to
        // N/2 + 1 bins rather than overrunning the transform's buffer.
        const Spectrum& out = outputSpectra[(size_t)j];
        std::complex<float>* const bins = fft.getComplex();
        const size_t numCopied = std::min (out.size(), numBins);
        std::copy_n (out.data(), numCopied, bins);
        std::fill (bins + numCopied, bins + numBins, std::complex<float>{});
        fft.inverse();

        const float* const real = fft.getReal();
        float* const frame = outputFrames[(size_t)j].data();
        for (int i = 0; i < n; ++i)
            frame[i] = real[i] * gain;
    }

    for (auto* p : processors)
        p->processSamples (outputFrames);

    const std::vector<float>& window = analyser.getSynthesisWindow();
    for (int j = 0; j < numOutputs; ++j)
    {
        std::vector<float>& frame = outputFrames[(size_t)j];
        CircularBuffer<float>& ring = outputRings[(size_t)j];

        ring.accumulateWindowed (frame.data(), window.data(), n);
        ring.advanceRead (hop);
        // The write position trails the read position by one hop: this clears the hop just
        // completed, ready to accumulate the tail of a later frame.
        ring.writeZeros (hop);

        queues[(size_t)j].push (frame.data(), hop);
    }
}

int MultiOutOverlapAdd::getOutputs (float* const* outputs, int numSamples) const noexcept
{
    const int available = std::min (numSamples, queues[0].getSize());
    const int pad = numSamples - available;
    for (int j = 0; j < numOutputs; ++j)
    {
        std::fill_n (outputs[j], pad, 0.0f);
        queues[(size_t)j].peek (outputs[j] + pad, available);
    }
    return available;
}

int MultiOutOverlapAdd::getOutputs (std::vector<std::vector<float>>& outputs, int numSamples) const
{
    outputs.resize ((size_t)numOutputs);
    float* pointers[numOutputs];
    for (int j = 0; j < numOutputs; ++j)
    {
        outputs[(size_t)j].resize ((size_t)std::max (numSamples, 0));
        pointers[j] = outputs[(size_t)j].data();
    }
    return getOutputs (pointers, std::max (numSamples, 0));
}

void MultiOutOverlapAdd::consumeOutputs (int count) noexcept
{
    for (auto& q : queues)
        q.pop (count);
}

std::size_t MultiOutOverlapAdd::getMemoryBytes() const noexcept
{
    std::size_t bytes =
        analyser.getMemoryBytes() + heapBytes (outputFrames) + heapBytes (outputSpectra);
    for (const auto& ring : outputRings)
        bytes += (std::size_t)ring.getSize() * sizeof (float);
    for (const auto& queue : queues)
        bytes += queue.getMemoryBytes();
    return bytes;
}
} // namespace trisep
