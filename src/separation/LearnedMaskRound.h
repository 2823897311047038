#pragma once

#include "separation/MaskNetwork.h"
#include "spectral/RealFft.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trisep
{
/** One round of the best-quality separator: an STFT whose bins are each given a mask by a
    small network (MaskNetwork) from features of their neighbourhood, and the overlap-add
    inverse of the masked spectrum. Like FuzzyMedianRound it splits a stream into the masked
    part and the rest, which add up to the input up to float rounding, and it streams with a
    fixed look-ahead.

    The frames are FuzzyMedianRound's: periodic Hann windows of fftSize samples centred on
    multiples of the hop, frames 0 ... ceil(length / hop), zeros outside the input, the inverse
    divided by the overlap-added squared window.

    The features of bin k of frame m, each a difference of natural logarithms of magnitudes
    (plus a small epsilon) clipped to [-12, 12], in this order:
    - for each time median length L (odd): the centred median of the bin's magnitudes over
      frames m - (L-1)/2 ... m + (L-1)/2 (frames outside the spectrogram are zeros), against the
      bin's magnitude;
    - for each frequency median length L (odd): the centred median over bins k - (L-1)/2 ...
      k + (L-1)/2, the spectrum mirrored at DC and Nyquist (numpy's "reflect"), against it;
    - the magnitude in frames m - 1 and m + 1, and in bins k - 1 and k + 1, against it
      (frames and bins outside repeat the edge one);
    - with farFrames d > 0: the magnitude in frames m - d and m + d (edges repeated);
    - with energyMedian L > 0: half the log of the frame's energy (sum of squared magnitudes)
      against the centred median of the frame energies over L frames (zeros outside);
    - with blockMedian L > 0: the same for the energy of the hop of input samples centred on
      the frame (samples m * hop - hop / 2 ... m * hop + hop / 2 - 1): a click's evidence, at
      a hop's resolution in time and over the whole band;
    - log2 of the bin's frequency over 1 kHz, the frequency at least 20 Hz.
    tests/separation/best_quality_oracle.py computes the same in numpy.

    `analyse` and `synthesise` split `process` across two threads as FuzzyMedianRound's do.
    `prepare` allocates; the rest allocates nothing and takes no lock.
*/
class LearnedMaskRound
{
public:
    static constexpr int maxMedians = 4;

    struct Settings
    {
        int fftSize = 8192;
        int hop = 1024;
        double sampleRate = 44100.0;
        int numTimeMedians = 0;
        int timeMedians[maxMedians] = {};
        int numFrequencyMedians = 0;
        int frequencyMedians[maxMedians] = {};
        int farFrames = 0;
        int energyMedian = 0;
        int blockMedian = 0;
        const MaskNetwork* network = nullptr;
    };

    LearnedMaskRound();
    ~LearnedMaskRound();
    LearnedMaskRound (const LearnedMaskRound&) = delete;
    LearnedMaskRound& operator= (const LearnedMaskRound&) = delete;

    /** The number of features these settings give (the network's inputs). */
    static int getNumFeatures (const Settings& settings) noexcept;

    void prepare (const Settings& settings, int aheadSamples = 0);
    void reset() noexcept;
    int process (const float* input, float* masked, float* rest, int numSamples) noexcept;
    void analyse (const float* input, int numSamples) noexcept;
    int synthesise (float* masked, float* rest, int numSamples) noexcept
    {
        return synthesise (masked, rest, numSamples, 0);
    }
    void endInput() noexcept;
    int drain (float* masked, float* rest, int maxSamples) noexcept;

    int getLatency() const noexcept { return getLatencyOf (settings); }
    static int getLatencyOf (const Settings& settings) noexcept
    {
        return settings.fftSize + getLookAhead (settings) * settings.hop;
    }
    std::size_t getMemoryBytes() const noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    /** Frames a frame's features need ahead of it. */
    static int getLookAhead (const Settings& s) noexcept;

private:
    int synthesise (float* masked, float* rest, int numSamples, int backlog) noexcept;
    void analyseFrame (std::int64_t j) noexcept;
    void filterFrame() noexcept;
    void synthesiseFrame (std::int64_t m) noexcept;
    void followEnergy (const std::vector<float>& values, int length, std::vector<float>& ring,
                       std::int64_t j) noexcept;
    float* magnitudesOf (std::int64_t frame) noexcept
    {
        return magnitudes.data() + (size_t)(frame % frameSlots) * (size_t)numBins;
    }
    float* logsOf (std::int64_t frame) noexcept
    {
        return logMagnitudes.data() + (size_t)(frame % frameSlots) * (size_t)numBins;
    }
    float* timeMedianOf (int median, std::int64_t frame) noexcept
    {
        return timeMedianRing.data() +
               ((size_t)median * (size_t)medianSlots + (size_t)(frame % medianSlots)) *
                   (size_t)numBins;
    }
    int emit (float* masked, float* rest, int maxSamples) noexcept;

    Settings settings;
    int numBins = 0;
    int lookAhead = 0;
    int ahead = 0;
    int frameSlots = 0;
    int medianSlots = 0;
    int spectrumSlots = 0;
    float epsilon = 0.0f;       // on the unnormalised magnitudes
    float energyEpsilon = 0.0f; // on the unnormalised energies

    std::vector<float> window, synthWindow;
    std::vector<float> input;
    int inputMask = 0;
    std::vector<float> sum, weight;
    int outputMask = 0;

    std::vector<float> magnitudes;       // frameSlots frames
    std::vector<float> logMagnitudes;    // frameSlots frames
    std::vector<float> energies;         // frameSlots frames' energies (double precision sums)
    std::vector<float> timeWindows;      // per long time median: numBins windows of its length
    std::vector<int> timeWindowOffset;   // where each median's windows start (-1: network)
    std::vector<char> rankStorage;       // ExactMedian::Rank per bin per long median
    std::vector<float> medianScratch;    // one frame of medians
    std::vector<float> zeros;            // a frame of zeros: frames before the first
    std::vector<float> timeMedianRing;   // numTimeMedians x medianSlots frames
    std::vector<float> energyMedianRing; // medianSlots frames
    std::vector<float> blockEnergies;    // as energies, for the hop-long blocks
    std::vector<float> blockMedianRing;
    std::vector<float> energyScratch;
    std::vector<float> paddedFrame;
    std::vector<float> frequencyScratch;
    std::vector<float> features; // numFeatures rows of featureStride
    std::vector<float> mask;
    int featureStride = 0;
    std::vector<float> binLogFrequency;
    std::vector<std::complex<float>> spectra;
    RealFft analysisFft, fft;

    std::int64_t numAnalysed = 0;
    std::int64_t analysedFrames = 0;
    std::int64_t numIn = 0;
    std::int64_t numOut = 0;
    std::int64_t finalEnd = 0;
    std::int64_t nextFrame = 0;
    std::int64_t frameLimit = 0;
    std::int64_t inputLength = -1;
};
} // namespace trisep
