#pragma once

#include "separation/ExactMedian.h"
#include "spectral/RealFft.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trisep
{
/** One round of the offline separator: an STFT whose magnitudes are median-filtered along
    time and along frequency, a fuzzy mask from the two medians, and the overlap-add inverse of
    the masked spectrum. It splits a stream into the masked part and the rest, which add up to
    the input up to float rounding.

    Frames are periodic Hann windows of fftSize samples, centred on multiples of the hop: frame
    m covers input samples [m * hop - fftSize / 2, m * hop + fftSize / 2), outside the input
    counts as zero, and frames 0 ... ceil(length / hop) exist. The medians treat frames and bins
    beyond the spectrogram as zeros and are centred like a standard n-dimensional median filter
    (an even window of n covers offsets -n/2 ... n/2 - 1; the value of rank n/2 is taken). The
    inverse divides the overlap-added windowed frames by the overlap-added squared window, so an
    all-ones mask gives the input back.

    The round streams: a frame's mask needs the frames up to half a time median ahead, and the
    output is final once the last frame that covers it has been added, so only a fixed span of
    samples and frames is held, whatever the stream's length.

    `process` has two halves that two threads may share: `analyse` takes the input and its
    frames' transforms and magnitudes, `synthesise` the medians, masks and inverse transforms.

    `prepare` allocates and plans the FFTs (FFTW's planner is guarded by a lock of its own);
    `reset`, `process`, `endInput` and `drain` allocate nothing and take no lock.
*/
class FuzzyMedianRound
{
public:
    struct Settings
    {
        int fftSize = 8192;       // frame length, a power of two, at least 16
        int hop = 1024;           // fftSize / hop frames overlap
        int timeMedian = 9;       // frames in the time median
        int frequencyMedian = 93; // bins in the frequency median
        float lowThreshold = 0.7f;
        float highThreshold = 0.8f;
        // The masked part: true for the transient mask T (from Rt), false for the sines mask S
        // (from Rs = 1 - Rt).
        bool maskTransients = false;
    };

    FuzzyMedianRound();
    ~FuzzyMedianRound();
    FuzzyMedianRound (const FuzzyMedianRound&) = delete;
    FuzzyMedianRound& operator= (const FuzzyMedianRound&) = delete;

    /** Sizes everything for these settings, then resets. `aheadSamples`: how far `analyse`
        may run ahead of `synthesise` (a hop at least). Allocates and plans; not real-time safe. */
    void prepare (const Settings& settings, int aheadSamples = 0);

    /** Starts a new stream. Allocation-free. */
    void reset() noexcept;

    /** Appends numSamples input samples and writes at most numSamples output samples of the
        masked part and the rest to `masked` and `rest`, in order from the stream's first
        sample on. Returns how many were written. Allocation-free. */
    int process (const float* input, float* masked, float* rest, int numSamples) noexcept;

    /** The first half of `process`: appends numSamples input samples and analyses the frames
        they complete. It may run on another thread than `synthesise`, at the same time, when
        every sample is analysed before (in the threads' happens-before order) `synthesise` is
        given it, and the samples analysed beyond the start of the `synthesise` call that runs
        (or ran last) stay within aheadSamples. Allocation-free. */
    void analyse (const float* input, int numSamples) noexcept;

    /** The second half of `process`: takes the next numSamples analysed samples and writes at
        most numSamples output samples, as `process` does. Returns how many. Allocation-free. */
    int synthesise (float* masked, float* rest, int numSamples) noexcept
    {
        return synthesise (masked, rest, numSamples, 0);
    }

    /** Marks the end of the input: no more `process` calls until `reset`. */
    void endInput() noexcept;

    /** After `endInput`: writes up to maxSamples of the remaining output, returns how many; 0
        once the output has the input's length. Allocation-free. */
    int drain (float* masked, float* rest, int maxSamples) noexcept;

    /** Input samples a sample's output waits for at most, beyond itself. */
    int getLatency() const noexcept { return getLatencyOf (settings); }

    /** `getLatency` of a round prepared with those settings. */
    static int getLatencyOf (const Settings& settings) noexcept
    {
        return settings.fftSize + getLookAhead (settings) * settings.hop;
    }

    /** Memory this round holds, in bytes. */
    std::size_t getMemoryBytes() const noexcept;

    const Settings& getSettings() const noexcept { return settings; }

private:
    /** `synthesise`, which may also write the `backlog` samples taken earlier in the caller's
        call and not written yet. */
    int synthesise (float* masked, float* rest, int numSamples, int backlog) noexcept;
    /** Window, transform and magnitudes of frame j, into its slots. */
    void analyseFrame (std::int64_t j) noexcept;
    /** The time medians with the next frame, and the inverse of the frame they complete. */
    void filterFrame() noexcept;
    void synthesiseFrame (std::int64_t m) noexcept;
    float* magnitudesOf (std::int64_t frame) noexcept
    {
        return magnitudes.data() + (size_t)(frame % frameSlots) * (size_t)numBins;
    }
    int emit (float* masked, float* rest, int maxSamples) noexcept;

    Settings settings;
    int numBins = 0;
    int lookAhead = 0;     // future frames in the centred time median
    int ahead = 0;         // input samples `analyse` may take beyond `synthesise`
    int frameSlots = 0;    // frames whose magnitudes are held
    int spectrumSlots = 0; // frames whose spectra are held

    // A centred window of L frames looks (L - 1) / 2 frames ahead and L / 2 frames back.
    static int getLookAhead (const Settings& s) noexcept { return (s.timeMedian - 1) / 2; }

    std::vector<float> window;      // periodic Hann
    std::vector<float> synthWindow; // window / fftSize: FFTW's inverse is unnormalised
    float epsilon = 0.0f;           // the masks' eps on these unnormalised magnitudes

    // Input since the oldest sample whose rest is still to be written.
    std::vector<float> input;
    int inputMask = 0;
    // Overlap-added output and squared windows, zeroed once read.
    std::vector<float> sum, weight;
    int outputMask = 0;

    // The magnitudes of the last timeMedian frames and of those analysed ahead, by frame modulo
    // frameSlots. Time windows longer than a network also per bin, by frame modulo timeMedian,
    // with their followed medians.
    std::vector<float> magnitudes;
    std::vector<float> timeWindows;
    std::vector<ExactMedian::Rank> timeRanks;
    std::vector<float> timeMedians;
    std::vector<float> paddedFrame; // the frame whose frequency medians are being taken
    std::vector<float> frequencyMedians;
    // Spectra of the frames still waiting for their mask, by frame modulo spectrumSlots.
    std::vector<std::complex<float>> spectra;
    RealFft analysisFft, fft; // each half's own

    std::int64_t numAnalysed = 0;    // input samples analysed (zeros after the end included)
    std::int64_t analysedFrames = 0; // frames analysed
    std::int64_t numIn = 0;          // input samples synthesised (zeros after the end included)
    std::int64_t numOut = 0;         // output samples written
    std::int64_t finalEnd = 0;       // output samples below this are final
    std::int64_t nextFrame = 0;      // index of the next frame to filter
    std::int64_t frameLimit = 0;     // frames at or past this do not exist
    std::int64_t inputLength = -1;   // set by endInput
};
} // namespace trisep
