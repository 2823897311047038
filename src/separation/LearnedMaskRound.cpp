/*
 * Splits a signal into a masked part and the rest, using a per-bin mask that a small network
 * computes from spectral features. Input is Hann-windowed into frames of fftSize every hop, with
 * frame j centred on sample j * hop. analyse stores each frame's spectrum, magnitudes, log
 * magnitudes and energies in rings. filterFrame updates the centred time and energy medians, then
 * builds features for the frame lookAhead frames back, masks its spectrum and overlap-adds it.
 * emit hands out samples that no later frame can still change, with rest as input minus masked;
 * after endInput, drain pads with zeros until every input sample is out.
 */
#include "separation/LearnedMaskRound.h"

#include "separation/ExactMedian.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace trisep
{
namespace
{
int nextPowerOfTwo (int n)
{
    // Smallest power of two at least n (1 for n of 1 or less); e.g. 5632 gives 8192. The rings
    // index with a mask, so they need these sizes.
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// The features' epsilon on magnitudes normalised by the window's sum, as the oracle's.
constexpr double featureEpsilon = 1.0e-9;
// Every feature is clipped into [-12, 12], so extreme log ratios, such as a loud bin next to a
// near-silent one, reach the network at most 12 in size.
constexpr float featureLimit = 12.0f;

// The natural logarithm of a positive normal float to about 1e-6, in plain arithmetic that
// vectorises: the exponent from the bits, the mantissa's logarithm from the series of atanh.
inline float fastLog (float x) noexcept
{
    // The bits are read through memcpy, which copies the float's representation without breaking
    // aliasing rules.
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const float exponent = (float)((bits >> 23) - 127);
    // Forcing the exponent field to 127 leaves the mantissa as a float m in [1, 2) with x = m *
    // 2^exponent; e.g. x = 6 gives exponent 2 and m = 1.5.
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy (&m, &bits, sizeof m);
    // log m = 2 atanh ((m - 1) / (m + 1)), m in [1, 2): the ratio is below 1/3.
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series =
        t *
        (2.0f + t2 * (2.0f / 3.0f + t2 * (2.0f / 5.0f + t2 * (2.0f / 7.0f + t2 * (2.0f / 9.0f)))));
    // 0.69314718 is ln 2; e.g. for x = 6 the result is 2 * ln 2 plus the series for 1.5 (about
    // 0.405), about 1.792.
    return exponent * 0.69314718f + series;
}

inline float clipFeature (float v) noexcept
{
    return std::min (featureLimit, std::max (-featureLimit, v));
}
} // namespace

LearnedMaskRound::LearnedMaskRound() = default;

LearnedMaskRound::~LearnedMaskRound() = default;

int LearnedMaskRound::getNumFeatures (const Settings& s) noexcept
{
    // One row per time median and per frequency median, four rows of neighbour-frame and
    // neighbour-bin differences, two for far frames, one for each energy ratio and one of bin log
    // frequency. E.g. two time medians, one frequency median and every option on give 2 + 1 + 4 +
    // 2 + 1 + 1 + 1 = 12. synthesiseFrame fills the rows in this order.
    return s.numTimeMedians + s.numFrequencyMedians + 4 + (s.farFrames > 0 ? 2 : 0) +
           (s.energyMedian > 0 ? 1 : 0) + (s.blockMedian > 0 ? 1 : 0) + 1;
}

int LearnedMaskRound::getLookAhead (const Settings& s) noexcept
{
    // A centred median of length L needs (L - 1) / 2 later frames, and the far neighbour needs
    // farFrames later ones; e.g. time medians 17 and 5 with farFrames 3 give max(3, 8, 2) = 8. The
    // floor of 1 keeps frame m + 1 available for its difference.
    int d = std::max (1, s.farFrames);
    for (int i = 0; i < s.numTimeMedians; ++i)
        d = std::max (d, (s.timeMedians[i] - 1) / 2);
    if (s.energyMedian > 0)
        d = std::max (d, (s.energyMedian - 1) / 2);
    if (s.blockMedian > 0)
        d = std::max (d, (s.blockMedian - 1) / 2);
    return d;
}

void LearnedMaskRound::prepare (const Settings& newSettings, int aheadSamples)
{
    settings = newSettings;
    const int n = settings.fftSize;
    numBins = n / 2 + 1;
    lookAhead = getLookAhead (settings);
    ahead = std::max (aheadSamples, settings.hop);
    // Frames that one piece of ahead samples can complete, plus one; e.g. ahead 1024 and hop 256
    // give 5.
    const int aheadFrames = (ahead + settings.hop - 1) / settings.hop + 1;
    int longestNetwork = 1;
    int longestTime = 1;
    for (int i = 0; i < settings.numTimeMedians; ++i)
    {
        longestTime = std::max (longestTime, settings.timeMedians[i]);
        if (settings.timeMedians[i] <= ExactMedian::maxNetworkLength)
            longestNetwork = std::max (longestNetwork, settings.timeMedians[i]);
    }
    // Magnitude rows reach back as far as the longest sorting-network median and as far as the
    // features read. frameSlots adds the current frame and the frames analysed ahead of filtering.
    const int behind = std::max (longestNetwork, lookAhead + std::max (1, settings.farFrames) + 1);
    frameSlots = behind + 1 + aheadFrames;
    // Medians are written for centres from m up to j = m + lookAhead before m reads them, so
    // lookAhead + 1 slots are live, plus one spare.
    medianSlots = lookAhead + 2;
    // A spectrum is kept from its analysis until its synthesis lookAhead frames later, while
    // frames analysed ahead also need slots.
    spectrumSlots = lookAhead + 1 + aheadFrames;

    window.resize ((size_t)n);
    synthWindow.resize ((size_t)n);
    for (int t = 0; t < n; ++t)
    {
        // Periodic Hann window. synthWindow is the same window divided by n, and emit divides the
        // overlap-added sum by the summed squared window.
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double)t / (double)n);
        window[(size_t)t] = (float)w;
        synthWindow[(size_t)t] = (float)(w / (double)n);
    }
    // The Hann window sums to n / 2, so featureEpsilon on normalised magnitudes is this much in
    // raw magnitudes; energies are squared magnitudes, hence the squared factor.
    epsilon = (float)(featureEpsilon * (double)n / 2.0);
    energyEpsilon = (float)(featureEpsilon * ((double)n / 2.0) * ((double)n / 2.0));

    // The input ring holds a frame, the hops still waiting for synthesis and a piece read ahead;
    // e.g. n 2048, lookAhead 8, hop 256 and ahead 1024 give 5632, rounded up to 8192.
    const int inputSize = nextPowerOfTwo (n + (lookAhead + 2) * settings.hop + ahead);
    input.assign ((size_t)inputSize, 0.0f);
    inputMask = inputSize - 1;
    // Overlap-add writes a frame's span plus two hops of room; e.g. n 2048 and hop 256 give 2560,
    // rounded up to 4096.
    const int outputSize = nextPowerOfTwo (n + 2 * settings.hop);
    sum.assign ((size_t)outputSize, 0.0f);
    weight.assign ((size_t)outputSize, 0.0f);
    outputMask = outputSize - 1;

    magnitudes.assign ((size_t)frameSlots * (size_t)numBins, 0.0f);
    logMagnitudes.assign ((size_t)frameSlots * (size_t)numBins, 0.0f);
    const int longestEnergy = std::max (settings.energyMedian, settings.blockMedian);
    // The energy rings must hold a whole energy or block median window plus the frames analysed
    // ahead.
    const int energySlots = std::max (frameSlots, longestEnergy + aheadFrames + 1);
    energies.assign ((size_t)energySlots, 0.0f);
    blockEnergies.assign ((size_t)energySlots, 0.0f);
    energyMedianRing.assign ((size_t)medianSlots, 0.0f);
    blockMedianRing.assign ((size_t)medianSlots, 0.0f);
    energyScratch.assign ((size_t)std::max (1, longestEnergy), 0.0f);

    timeWindowOffset.assign ((size_t)settings.numTimeMedians, -1);
    size_t windowFloats = 0;
    int numLong = 0;
    // Lengths above the network limit get their own window of length * numBins floats and one Rank
    // per bin. Shorter ones are computed from the stored magnitude rows and keep offset -1.
    for (int i = 0; i < settings.numTimeMedians; ++i)
        if (settings.timeMedians[i] > ExactMedian::maxNetworkLength)
        {
            timeWindowOffset[(size_t)i] = (int)windowFloats;
            windowFloats += (size_t)settings.timeMedians[i] * (size_t)numBins;
            ++numLong;
        }
    timeWindows.assign (windowFloats, 0.0f);
    rankStorage.assign ((size_t)numLong * (size_t)numBins * sizeof (ExactMedian::Rank), 0);
    medianScratch.assign ((size_t)numBins, 0.0f);
    zeros.assign ((size_t)numBins, 0.0f);
    timeMedianRing.assign ((size_t)settings.numTimeMedians * (size_t)medianSlots * (size_t)numBins,
                           0.0f);

    int longestFrequency = 1;
    for (int i = 0; i < settings.numFrequencyMedians; ++i)
        longestFrequency = std::max (longestFrequency, settings.frequencyMedians[i]);
    paddedFrame.assign ((size_t)numBins + 4 * (size_t)longestFrequency + 4, 0.0f);
    frequencyScratch.assign ((size_t)numBins + (size_t)longestFrequency, 0.0f);

    const int numFeatures = getNumFeatures (settings);
    // The network's input count must equal the number of feature rows, and its hidden width must
    // be a multiple of 4 no larger than 64. Otherwise prepare throws std::logic_error, with the
    // buffers above already resized.
    if (settings.network == nullptr || settings.network->numInputs != numFeatures)
        throw std::logic_error ("LearnedMaskRound: the network does not take these features");
    if (settings.network->numHidden % 4 != 0 || settings.network->numHidden > 64)
        throw std::logic_error ("LearnedMaskRound: hidden layers of 4 to 64 units, by fours");
    // Rows padded to whole tiles of the network's evaluation; the padding stays zero.
    featureStride = (numBins + 15) / 16 * 16;
    // E.g. 1025 bins give a stride of 1040.
    features.assign ((size_t)numFeatures * (size_t)featureStride, 0.0f);
    mask.assign ((size_t)featureStride, 0.0f);
    binLogFrequency.resize ((size_t)numBins);
    for (int k = 0; k < numBins; ++k)
    {
        // Bins below 20 Hz, bin 0 included, count as 20 Hz. The row holds log2 of frequency over 1
        // kHz, e.g. about -5.64 at 20 Hz and 1 at 2 kHz.
        const double f = std::max (20.0, (double)k * settings.sampleRate / (double)n);
        binLogFrequency[(size_t)k] = (float)std::log2 (f / 1000.0);
    }

    spectra.assign ((size_t)spectrumSlots * (size_t)numBins, {});
    analysisFft.prepare (n);
    fft.prepare (n);
    reset();
}

void LearnedMaskRound::reset() noexcept
{
    // Frame 0 begins n / 2 samples before the stream, and masking those negative positions reads
    // the ring's tail, which must be silent.
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (sum.begin(), sum.end(), 0.0f);
    std::fill (weight.begin(), weight.end(), 0.0f);
    std::fill (magnitudes.begin(), magnitudes.end(), 0.0f);
    std::fill (logMagnitudes.begin(), logMagnitudes.end(), 0.0f);
    std::fill (energies.begin(), energies.end(), 0.0f);
    std::fill (blockEnergies.begin(), blockEnergies.end(), 0.0f);
    std::fill (timeWindows.begin(), timeWindows.end(), 0.0f);
    auto* ranks = reinterpret_cast<ExactMedian::Rank*> (rankStorage.data());
    for (int i = 0, r = 0; i < settings.numTimeMedians; ++i)
        if (timeWindowOffset[(size_t)i] >= 0)
        {
            // The ranks of each long time median restart for every bin, seeded with that median's
            // window length.
            std::fill (ranks + (size_t)r * (size_t)numBins,
                       ranks + (size_t)(r + 1) * (size_t)numBins,
                       ExactMedian::Rank{0, 0, settings.timeMedians[i]});
            ++r;
        }
    numAnalysed = 0;
    analysedFrames = 0;
    numIn = 0;
    numOut = 0;
    finalEnd = 0;
    nextFrame = 0;
    // With no end known, every frame counts as real; inputLength -1 marks the input as still open.
    frameLimit = INT64_MAX;
    inputLength = -1;
}

std::size_t LearnedMaskRound::getMemoryBytes() const noexcept
{
    // spectra holds complex floats, two floats each. The last term counts fftSize + 2 * numBins
    // floats for each of the two FFT objects.
    const std::size_t floats =
        window.size() + synthWindow.size() + input.size() + sum.size() + weight.size() +
        magnitudes.size() + logMagnitudes.size() + energies.size() + timeWindows.size() +
        medianScratch.size() + zeros.size() + timeMedianRing.size() + energyMedianRing.size() +
        blockEnergies.size() + blockMedianRing.size() + energyScratch.size() + paddedFrame.size() +
        frequencyScratch.size() + features.size() + mask.size() + binLogFrequency.size() +
        2 * spectra.size() + 2 * ((size_t)settings.fftSize + 2 * (size_t)numBins);
    return floats * sizeof (float) + rankStorage.size() + timeWindowOffset.size() * sizeof (int);
}

int LearnedMaskRound::process (const float* in, float* masked, float* rest, int numSamples) noexcept
{
    // After endInput, process takes nothing and returns 0; drain delivers the rest.
    if (inputLength >= 0)
        return 0;
    int written = 0;
    for (int offset = 0; offset < numSamples;)
    {
        // Pieces of at most ahead samples keep analysis from running further ahead of synthesis
        // than the rings were sized for.
        const int piece = std::min (ahead, numSamples - offset);
        analyse (in + offset, piece);
        // offset - written is the input already taken in this call but not yet emitted, so the
        // output never exceeds the input taken. E.g. after a first piece of 1024 that emitted
        // nothing, the next piece may emit up to 2048.
        written += synthesise (masked + written, rest + written, piece, offset - written);
        offset += piece;
    }
    return written;
}

void LearnedMaskRound::analyse (const float* in, int numSamples) noexcept
{
    const std::int64_t half = settings.fftSize / 2;
    int consumed = 0;
    while (consumed < numSamples)
    {
        // Frame j, centred on sample j * hop, is complete once samples up to j * hop + n / 2 have
        // arrived; e.g. n 2048 and hop 256 make frame 0 ready after 1024 samples and frame 1 after
        // 1280.
        const std::int64_t boundary = analysedFrames * settings.hop + half;
        // take stops at the boundary, so each frame is analysed exactly when its last sample
        // arrives.
        const int take =
            (int)std::min<std::int64_t> (numSamples - consumed, boundary - numAnalysed);
        for (int i = 0; i < take; ++i)
            input[(size_t)((numAnalysed + i) & inputMask)] = in[consumed + i];
        numAnalysed += take;
        consumed += take;
        if (numAnalysed == boundary)
            analyseFrame (analysedFrames++);
    }
}

int LearnedMaskRound::synthesise (float* masked, float* rest, int numSamples, int backlog) noexcept
{
    const std::int64_t half = settings.fftSize / 2;
    int consumed = 0;
    int written = 0;
    while (consumed < numSamples)
    {
        // Same boundaries as analyse, counted by numIn. Reaching one filters frame nextFrame,
        // which in turn synthesises frame nextFrame - lookAhead.
        const std::int64_t boundary = nextFrame * settings.hop + half;
        const int take = (int)std::min<std::int64_t> (numSamples - consumed, boundary - numIn);
        numIn += take;
        consumed += take;
        if (numIn == boundary)
            filterFrame();
        // Emits after every step, but never more than the input taken so far that has not yet gone
        // out.
        written += emit (masked + written, rest + written, backlog + consumed - written);
    }
    return written;
}

void LearnedMaskRound::endInput() noexcept
{
    if (inputLength >= 0)
        return;
    inputLength = numIn;
    // Frames at or past this count cover no input; e.g. 1000 samples at hop 256 give 5 frames (0
    // to 4), the last centred on sample 1024.
    frameLimit = (numIn + settings.hop - 1) / settings.hop + 1;
}

int LearnedMaskRound::drain (float* masked, float* rest, int maxSamples) noexcept
{
    if (inputLength < 0)
        return 0;
    const std::int64_t half = settings.fftSize / 2;
    int written = 0;
    while (written < maxSamples && numOut < inputLength)
    {
        // Samples before finalEnd are final, so they go out before another frame is run.
        if (finalEnd > numOut)
        {
            written += emit (masked + written, rest + written, maxSamples - written);
            continue;
        }
        const std::int64_t boundary = nextFrame * settings.hop + half;
        // Zero-pads the input up to the next frame's boundary. Frames at or past frameLimit are
        // analysed as silence, and emit stops at inputLength, so the padding never reaches the
        // output.
        for (std::int64_t k = numIn; k < boundary; ++k)
            input[(size_t)(k & inputMask)] = 0.0f;
        // Both counters jump together, because analyse and synthesise are bypassed here.
        numIn = numAnalysed = boundary;
        analyseFrame (analysedFrames++);
        filterFrame();
    }
    return written;
}

void LearnedMaskRound::analyseFrame (std::int64_t j) noexcept
{
    const int n = settings.fftSize;
    float* const frameMagnitudes = magnitudesOf (j);
    float* const frameLogs = logsOf (j);
    float& energy = energies[(size_t)(j % (std::int64_t)energies.size())];
    float& blockEnergy = blockEnergies[(size_t)(j % (std::int64_t)blockEnergies.size())];
    // Frames past the end get zero magnitudes and energies and the log of epsilon, the values a
    // silent frame would give, so medians and neighbour differences near the end see silence.
    if (j >= frameLimit)
    {
        blockEnergy = 0.0f;
        std::fill (frameMagnitudes, frameMagnitudes + numBins, 0.0f);
        const float zeroLog = fastLog (epsilon);
        std::fill (frameLogs, frameLogs + numBins, zeroLog);
        energy = 0.0f;
        return;
    }
    const std::int64_t start = j * settings.hop - n / 2;
    float* const frame = analysisFft.getReal();
    // The frame may wrap around the ring's end: the first loop reads up to that end, and the
    // second reads the rest from the start.
    const int begin = (int)(start & inputMask);
    const int split = std::min (n, inputMask + 1 - begin);
    const float* const in = input.data();
    const float* const w = window.data();
    for (int t = 0; t < split; ++t)
        frame[t] = in[begin + t] * w[t];
    for (int t = split; t < n; ++t)
        frame[t] = in[t - split] * w[t];
    if (settings.blockMedian > 0)
    {
        // The hop of raw samples centred on the frame, which sits at n / 2 in it.
        const int hop = settings.hop;
        double blockTotal = 0.0;
        // E.g. n 2048 and hop 256 give t from 896 to 1151, the raw samples j * hop - 128 to j *
        // hop + 127, without the window.
        for (int t = n / 2 - hop / 2; t < n / 2 - hop / 2 + hop; ++t)
        {
            const double v = in[(size_t)((start + t) & inputMask)];
            blockTotal += v * v;
        }
        blockEnergy = (float)std::min<double> (blockTotal, FLT_MAX);
    }
    analysisFft.forward();
    std::copy (analysisFft.getComplex(), analysisFft.getComplex() + numBins,
               spectra.begin() + (j % spectrumSlots) * numBins);
    const float* const bins = reinterpret_cast<const float*> (analysisFft.getComplex());
    double total = 0.0;
    for (int k = 0; k < numBins; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        const float power = re * re + im * im;
        const float magnitude = std::sqrt (power);
        // Infinite magnitudes fail the test, and so does NaN, since a comparison with NaN is
        // false; both become 0.
        frameMagnitudes[k] = magnitude <= FLT_MAX ? magnitude : 0.0f;
        total += (double)frameMagnitudes[k] * (double)frameMagnitudes[k];
    }
    for (int k = 0; k < numBins; ++k)
        frameLogs[k] = fastLog (frameMagnitudes[k] + epsilon);
    // Sum of squared magnitudes, accumulated in double and clamped to FLT_MAX.
    energy = (float)std::min<double> (total, FLT_MAX);
}

void LearnedMaskRound::filterFrame() noexcept
{
    const std::int64_t j = nextFrame++;
    const auto& kernels = ExactMedian::fastest();
    auto* ranks = reinterpret_cast<ExactMedian::Rank*> (rankStorage.data());
    const float* const zeroRow = zeros.data();
    for (int i = 0, r = 0; i < settings.numTimeMedians; ++i)
    {
        const int length = settings.timeMedians[i];
        // Frame j completes the window of centre j - (L - 1) / 2; e.g. L 5 and j 10 give centre 8,
        // with frames 6 to 10.
        const std::int64_t centre = j - (length - 1) / 2;
        // Long medians must take in frame j even before their first centre exists, so their result
        // then goes to scratch; short ones simply skip.
        float* const out = centre >= 0 ? timeMedianOf (i, centre) : medianScratch.data();
        if (timeWindowOffset[(size_t)i] < 0)
        {
            if (centre < 0)
                continue;
            const float* rows[ExactMedian::maxNetworkLength];
            // Frames before the stream's start count as rows of zeros.
            for (int q = 0; q < length; ++q)
                rows[q] = j - q >= 0 ? magnitudesOf (j - q) : zeroRow;
            kernels.network (rows, length, numBins, out);
        }
        else
        {
            // Frame j replaces the row in slot j % L, which holds the oldest frame of the window.
            kernels.replaceInWindows (timeWindows.data() + timeWindowOffset[(size_t)i], length,
                                      (int)(j % length), magnitudesOf (j),
                                      ranks + (size_t)r * (size_t)numBins, out, numBins);
            ++r;
        }
    }
    followEnergy (energies, settings.energyMedian, energyMedianRing, j);
    followEnergy (blockEnergies, settings.blockMedian, blockMedianRing, j);
    // By now frame m = j - lookAhead has all its centred medians and its later neighbours, because
    // lookAhead covers every half-length and farFrames.
    const std::int64_t m = j - lookAhead;
    if (m >= 0 && m < frameLimit)
        synthesiseFrame (m);
    // Frame m + 1 starts at (m + 1) * hop - n / 2, so every sample before that point has all its
    // overlap-add terms; e.g. m 3, hop 256 and n 2048 give 0, so nothing is final yet. This runs
    // even for frames past the end, so drain keeps advancing.
    finalEnd = std::max<std::int64_t> (0, (m + 1) * settings.hop - settings.fftSize / 2);
}

void LearnedMaskRound::followEnergy (const std::vector<float>& values, int length,
                                     std::vector<float>& ring, std::int64_t j) noexcept
{
    // The centred median of frame j - (length - 1) / 2, the window complete with frame j.
    const std::int64_t centre = j - (length - 1) / 2;
    if (length <= 0 || centre < 0)
        return;
    const auto slots = (std::int64_t)values.size();
    for (int q = 0; q < length; ++q)
        energyScratch[(size_t)q] = j - q >= 0 ? values[(size_t)((j - q) % slots)] : 0.0f;
    // Picks the order statistic length / 2, the upper middle for even lengths; only the scratch
    // copy is reordered.
    std::nth_element (energyScratch.begin(), energyScratch.begin() + length / 2,
                      energyScratch.begin() + length);
    ring[(size_t)(centre % medianSlots)] = energyScratch[(size_t)(length / 2)];
}

void LearnedMaskRound::synthesiseFrame (std::int64_t m) noexcept
{
    const int n = settings.fftSize;
    const int nb = numBins;
    const float* const logs = logsOf (m);
    const float* const frameMagnitudes = magnitudesOf (m);
    const std::complex<float>* const spectrum =
        spectra.data() + (size_t)(m % spectrumSlots) * (size_t)nb;
    float* feature = features.data();
    // Each call hands out the next feature row, in the order getNumFeatures counts them.
    auto next = [&]()
    {
        float* f = feature;
        feature += featureStride;
        return f;
    };

    for (int i = 0; i < settings.numTimeMedians; ++i)
    {
        const float* const h = timeMedianOf (i, m);
        float* const f = next();
        for (int k = 0; k < nb; ++k)
            f[k] = clipFeature (fastLog (h[k] + epsilon) - logs[k]);
    }
    const auto& kernels = ExactMedian::fastest();
    // E.g. a longest frequency median of 9 gives 2 * 9 + 2 = 20 bins of room on each side.
    const int pad = (int)(paddedFrame.size() - (size_t)nb) / 2;
    float* const padded = paddedFrame.data() + pad;
    std::copy (frameMagnitudes, frameMagnitudes + nb, padded);
    for (int i = 0; i < settings.numFrequencyMedians; ++i)
    {
        const int length = settings.frequencyMedians[i];
        const int a = (length - 1) / 2;
        // Zeros before the mirrored edge (where the sliding median starts), the mirror of the
        // first and last bins, zeros after.
        std::fill (paddedFrame.begin(), paddedFrame.begin() + pad, 0.0f);
        std::fill (paddedFrame.begin() + pad + nb, paddedFrame.end(), 0.0f);
        for (int q = 1; q <= a; ++q)
        {
            // The mirror skips the edge bin: padded[-1] is bin 1 and padded[nb] is bin nb - 2.
            // Past the far end, the index is clamped to the nearest edge.
            padded[-q] = frameMagnitudes[std::min (q, nb - 1)];
            padded[nb - 1 + q] = frameMagnitudes[std::max (0, nb - 1 - q)];
        }
        float* const v = frequencyScratch.data();
        if (length <= ExactMedian::maxNetworkLength)
        {
            const float* rows[ExactMedian::maxNetworkLength];
            // Row q is shifted by q - length / 2, so output k is the median of the padded bins
            // from k - length / 2 on, centred on k for odd lengths and written from v + a.
            for (int q = 0; q < length; ++q)
                rows[q] = padded + q - length / 2;
            kernels.network (rows, length, nb, v + a);
        }
        else
            kernels.slideAlong (padded - a, length, nb + a, v);
        float* const f = next();
        for (int k = 0; k < nb; ++k)
            f[k] = clipFeature (fastLog (v[a + k] + epsilon) - logs[k]);
    }
    std::fill (paddedFrame.begin(), paddedFrame.end(), 0.0f);

    auto clampFrame = [&] (std::int64_t f)
    { return std::max<std::int64_t> (0, std::min<std::int64_t> (f, frameLimit - 1)); };
    const int d = std::max (0, settings.farFrames);
    const std::int64_t neighbours[4] = {clampFrame (m - 1), clampFrame (m + 1), clampFrame (m - d),
                                        clampFrame (m + d)};
    for (int q = 0; q < 2; ++q)
    {
        const float* const other = logsOf (neighbours[q]);
        float* const f = next();
        for (int k = 0; k < nb; ++k)
            f[k] = clipFeature (other[k] - logs[k]);
    }
    {
        float* const below = next();
        float* const above = next();
        // Bin 0 has no lower neighbour and the top bin no upper one, so those entries stay 0.
        below[0] = 0.0f;
        for (int k = 1; k < nb; ++k)
            below[k] = clipFeature (logs[k - 1] - logs[k]);
        for (int k = 0; k + 1 < nb; ++k)
            above[k] = clipFeature (logs[k + 1] - logs[k]);
        above[nb - 1] = 0.0f;
    }
    if (d > 0)
        for (int q = 2; q < 4; ++q)
        {
            const float* const other = logsOf (neighbours[q]);
            float* const f = next();
            for (int k = 0; k < nb; ++k)
                f[k] = clipFeature (other[k] - logs[k]);
        }
    if (settings.energyMedian > 0)
    {
        const float e = energies[(size_t)(m % (std::int64_t)energies.size())];
        const float me = energyMedianRing[(size_t)(m % medianSlots)];
        // Energies are squared magnitudes, so half their log ratio is the log ratio of RMS levels;
        // e.g. four times the median energy gives 0.5 * ln 4, about 0.69.
        const float value =
            clipFeature (0.5f * (fastLog (e + energyEpsilon) - fastLog (me + energyEpsilon)));
        float* const f = next();
        std::fill (f, f + nb, value);
    }
    if (settings.blockMedian > 0)
    {
        const float e = blockEnergies[(size_t)(m % (std::int64_t)blockEnergies.size())];
        const float me = blockMedianRing[(size_t)(m % medianSlots)];
        const float value =
            clipFeature (0.5f * (fastLog (e + energyEpsilon) - fastLog (me + energyEpsilon)));
        float* const f = next();
        std::fill (f, f + nb, value);
    }
    std::copy (binLogFrequency.begin(), binLogFrequency.end(), next());
    // mask receives the network's output, and its first numBins values scale the bins below.
    evaluateMaskNetwork (*settings.network, features.data(), featureStride, featureStride,
                         mask.data());

    std::complex<float>* const out = fft.getComplex();
    for (int k = 0; k < nb; ++k)
        out[k] = {spectrum[k].real() * mask[(size_t)k], spectrum[k].imag() * mask[(size_t)k]};
    fft.inverse();
    const float* const frame = fft.getReal();

    const std::int64_t start = m * settings.hop - n / 2;
    // Frames starting before sample 0 skip their leading samples; e.g. m 0 and n 2048 give start
    // -1024, so first is 1024.
    const int first = (int)std::max<std::int64_t> (0, -start);
    const int begin = (int)((start + first) & outputMask);
    // As in analysis, split marks where the span wraps around the output ring.
    const int split = first + std::min (n - first, outputMask + 1 - begin);
    float* const sums = sum.data();
    float* const weights = weight.data();
    const float* const synth = synthWindow.data();
    const float* const w = window.data();
    for (int t = first; t < split; ++t)
    {
        // The frame, weighted by w / n, is added to sum, and w squared to weight, which emit uses
        // to normalise the overlaps.
        sums[begin + t - first] += frame[t] * synth[t];
        weights[begin + t - first] += w[t] * w[t];
    }
    for (int t = split; t < n; ++t)
    {
        sums[t - split] += frame[t] * synth[t];
        weights[t - split] += w[t] * w[t];
    }
}

int LearnedMaskRound::emit (float* masked, float* rest, int maxSamples) noexcept
{
    // Output stops at finalEnd and, after endInput, also at the input's length.
    std::int64_t end = finalEnd;
    if (inputLength >= 0)
        end = std::min (end, inputLength);
    const int count =
        (int)std::max<std::int64_t> (0, std::min<std::int64_t> (maxSamples, end - numOut));
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t k = numOut + i;
        const auto slot = (size_t)(k & outputMask);
        const float w = weight[slot];
        // Samples with almost no window weight give 0 rather than a division by a tiny number.
        const float y = w > 1.0e-10f ? sum[slot] / w : 0.0f;
        masked[i] = y;
        // rest is input minus masked, so the two add back to the input up to rounding. The input
        // ring still holds sample k because it was sized for this lag.
        rest[i] = input[(size_t)(k & inputMask)] - y;
        // Slots are cleared so they start from zero when the ring comes round to sample k +
        // outputSize.
        sum[slot] = 0.0f;
        weight[slot] = 0.0f;
    }
    numOut += count;
    return count;
}
} // namespace trisep
