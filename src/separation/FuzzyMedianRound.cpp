#include "separation/FuzzyMedianRound.h"

#include "separation/ExactMedian.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace trisep
{
namespace
{

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// The masks' eps, on magnitudes normalised by the window's sum (a full-scale sinusoid of a
// whole number of cycles per frame peaks at 0.5): far below any audible level, large enough
// that silence gives a defined mask.
constexpr double maskEpsilon = 1.0e-12;
} // namespace

FuzzyMedianRound::FuzzyMedianRound() = default;

FuzzyMedianRound::~FuzzyMedianRound() = default;

void FuzzyMedianRound::prepare (const Settings& newSettings, int aheadSamples)
{
    settings = newSettings;
    const int n = settings.fftSize;
    numBins = n / 2 + 1;
    lookAhead = getLookAhead (settings);
    ahead = std::max (aheadSamples, settings.hop);
    // Frames analysed ahead of the one being filtered (a frame more for a span that does not
    // start on a hop), and those still needed behind it: the time window's for the magnitudes,
    // the look-ahead's for the spectra.
    const int aheadFrames = (ahead + settings.hop - 1) / settings.hop + 1;
    frameSlots = settings.timeMedian + 1 + aheadFrames;
    spectrumSlots = lookAhead + 1 + aheadFrames;

    window.resize ((size_t)n);
    synthWindow.resize ((size_t)n);
    for (int t = 0; t < n; ++t)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double)t / (double)n);
        window[(size_t)t] = (float)w;
        synthWindow[(size_t)t] = (float)(w / (double)n);
    }
    // The window sums to n / 2; eps scales with the magnitudes.
    epsilon = (float)(maskEpsilon * (double)n / 2.0);

    const int inputSize = nextPowerOfTwo (n + (lookAhead + 2) * settings.hop + ahead);
    input.assign ((size_t)inputSize, 0.0f);
    inputMask = inputSize - 1;
    const int outputSize = nextPowerOfTwo (n + 2 * settings.hop);
    sum.assign ((size_t)outputSize, 0.0f);
    weight.assign ((size_t)outputSize, 0.0f);
    outputMask = outputSize - 1;

    const int timeLength = settings.timeMedian;
    const int frequencyLength = settings.frequencyMedian;
    magnitudes.assign ((size_t)frameSlots * (size_t)numBins, 0.0f);
    // Short time windows are read straight from the frames by a network; long ones keep each
    // bin's window in one run, where a pass over it is a few vector loads.
    const bool followTime = timeLength > ExactMedian::maxNetworkLength;
    timeWindows.assign (followTime ? (size_t)timeLength * (size_t)numBins : 0, 0.0f);
    timeRanks.assign (followTime ? (size_t)numBins : 0, {});
    timeMedians.assign ((size_t)numBins, 0.0f);
    frequencyMedians.assign ((size_t)numBins, 0.0f);
    // A frame with a window's length of zeros on both sides, as both kinds of median read them.
    paddedFrame.assign ((size_t)numBins + 2 * (size_t)frequencyLength, 0.0f);

    // Offline splits prepare rounds on several threads, beside the real-time separator's own
    // transforms; RealFft plans them all under one planner lock, with the same plans every run.
    spectra.assign ((size_t)spectrumSlots * (size_t)numBins, {});
    analysisFft.prepare (n);
    fft.prepare (n);
    reset();
}

void FuzzyMedianRound::reset() noexcept
{
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (sum.begin(), sum.end(), 0.0f);
    std::fill (weight.begin(), weight.end(), 0.0f);
    // Frames before the first count as zeros in the time medians: the windows start full of them.
    std::fill (magnitudes.begin(), magnitudes.end(), 0.0f);
    std::fill (timeWindows.begin(), timeWindows.end(), 0.0f);
    std::fill (timeRanks.begin(), timeRanks.end(), ExactMedian::Rank{0, 0, settings.timeMedian});
    numAnalysed = 0;
    analysedFrames = 0;
    numIn = 0;
    numOut = 0;
    finalEnd = 0;
    nextFrame = 0;
    frameLimit = INT64_MAX;
    inputLength = -1;
}

std::size_t FuzzyMedianRound::getMemoryBytes() const noexcept
{
    const std::size_t floats = window.size() + synthWindow.size() + input.size() + sum.size() +
                               weight.size() + magnitudes.size() + timeWindows.size() +
                               timeMedians.size() + frequencyMedians.size() + paddedFrame.size() +
                               2 * spectra.size() +
                               2 * ((size_t)settings.fftSize + 2 * (size_t)numBins);
    return floats * sizeof (float) + timeRanks.size() * sizeof (ExactMedian::Rank);
}

int FuzzyMedianRound::process (const float* in, float* masked, float* rest, int numSamples) noexcept
{
    if (inputLength >= 0)
        return 0;
    int written = 0;
    for (int offset = 0; offset < numSamples;)
    {
        const int piece = std::min (ahead, numSamples - offset);
        analyse (in + offset, piece);
        written += synthesise (masked + written, rest + written, piece, offset - written);
        offset += piece;
    }
    return written;
}

void FuzzyMedianRound::analyse (const float* in, int numSamples) noexcept
{
    const std::int64_t half = settings.fftSize / 2;
    int consumed = 0;
    while (consumed < numSamples)
    {
        // Frame j is analysed once the input reaches its last sample, j * hop + n / 2 - 1.
        const std::int64_t boundary = analysedFrames * settings.hop + half;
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

int FuzzyMedianRound::synthesise (float* masked, float* rest, int numSamples, int backlog) noexcept
{
    const std::int64_t half = settings.fftSize / 2;
    int consumed = 0;
    int written = 0;
    while (consumed < numSamples)
    {
        // The same frames as analyse's, in the same order, each once its samples are taken.
        const std::int64_t boundary = nextFrame * settings.hop + half;
        const int take = (int)std::min<std::int64_t> (numSamples - consumed, boundary - numIn);
        numIn += take;
        consumed += take;
        if (numIn == boundary)
            filterFrame();
        // Never more out than in, so a caller's buffers of numSamples suffice; the backlog this
        // leaves is less than a hop.
        written += emit (masked + written, rest + written, backlog + consumed - written);
    }
    return written;
}

void FuzzyMedianRound::endInput() noexcept
{
    if (inputLength >= 0)
        return;
    inputLength = numIn;
    // Frames are centred on 0, hop, ..., up to the first multiple of the hop at or past the end.
    frameLimit = (numIn + settings.hop - 1) / settings.hop + 1;
}

int FuzzyMedianRound::drain (float* masked, float* rest, int maxSamples) noexcept
{
    if (inputLength < 0)
        return 0;
    const std::int64_t half = settings.fftSize / 2;
    int written = 0;
    while (written < maxSamples && numOut < inputLength)
    {
        if (finalEnd > numOut)
        {
            written += emit (masked + written, rest + written, maxSamples - written);
            continue;
        }
        // Silence after the end, up to the next frame; every sample before it was taken by
        // both halves.
        const std::int64_t boundary = nextFrame * settings.hop + half;
        for (std::int64_t k = numIn; k < boundary; ++k)
            input[(size_t)(k & inputMask)] = 0.0f;
        numIn = numAnalysed = boundary;
        analyseFrame (analysedFrames++);
        filterFrame();
    }
    return written;
}

void FuzzyMedianRound::analyseFrame (std::int64_t j) noexcept
{
    const int n = settings.fftSize;
    float* const frameMagnitudes = magnitudesOf (j);

    if (j < frameLimit)
    {
        // Before the input's start the ring still holds the zeros of reset.
        const std::int64_t start = j * settings.hop - n / 2;
        float* const frame = analysisFft.getReal();
        // In two contiguous pieces around the ring's end, so that the products vectorise.
        const int begin = (int)(start & inputMask);
        const int split = std::min (n, inputMask + 1 - begin);
        const float* const in = input.data();
        const float* const w = window.data();
        for (int t = 0; t < split; ++t)
            frame[t] = in[begin + t] * w[t];
        for (int t = split; t < n; ++t)
            frame[t] = in[t - split] * w[t];
        analysisFft.forward();
        std::copy (analysisFft.getComplex(), analysisFft.getComplex() + numBins,
                   spectra.begin() + (j % spectrumSlots) * numBins);
    }

    if (j < frameLimit)
    {
        // Read as interleaved floats: the loop vectorises, and sqrt is correctly rounded in
        // any width.
        const float* const bins = reinterpret_cast<const float*> (analysisFft.getComplex());
        for (int k = 0; k < numBins; ++k)
        {
            const float re = bins[2 * k];
            const float im = bins[2 * k + 1];
            const float magnitude = std::sqrt (re * re + im * im);
            // The medians take finite non-negative values only.
            frameMagnitudes[k] = magnitude <= FLT_MAX ? magnitude : 0.0f;
        }
    }
    else
        std::fill (frameMagnitudes, frameMagnitudes + numBins, 0.0f);
}

void FuzzyMedianRound::filterFrame() noexcept
{
    const int n = settings.fftSize;
    const int timeLength = settings.timeMedian;
    const std::int64_t j = nextFrame++;
    const float* const frameMagnitudes = magnitudesOf (j);
    const auto& kernels = ExactMedian::fastest();
    if (timeRanks.empty())
    {
        // Frames before the first are slots no frame has reached yet: the zeros of reset.
        const float* rows[ExactMedian::maxNetworkLength];
        for (int i = 0; i < timeLength; ++i)
            rows[i] = magnitudesOf (j - i + (j < i ? frameSlots : 0));
        kernels.network (rows, timeLength, numBins, timeMedians.data());
    }
    else
    {
        // Each bin's window replaces the value of the frame that leaves, at the same slot.
        kernels.replaceInWindows (timeWindows.data(), timeLength, (int)(j % timeLength),
                                  frameMagnitudes, timeRanks.data(), timeMedians.data(), numBins);
    }

    // The window now holds frames j - timeLength + 1 ... j: the centred median of frame
    // j - lookAhead, read half a window late.
    const std::int64_t m = j - lookAhead;
    if (m >= 0 && m < frameLimit)
        synthesiseFrame (m);
    // No later frame reaches below (m + 1) * hop - n / 2.
    finalEnd = std::max<std::int64_t> (0, (m + 1) * settings.hop - n / 2);
}

void FuzzyMedianRound::synthesiseFrame (std::int64_t m) noexcept
{
    const int n = settings.fftSize;
    const float* const frameMagnitudes = magnitudesOf (m);
    const std::complex<float>* const spectrum =
        spectra.data() + (size_t)(m % spectrumSlots) * (size_t)numBins;

    const float low = settings.lowThreshold;
    const float high = settings.highThreshold;
    const float phaseScale = (float)(M_PI / (2.0 * ((double)high - (double)low)));

    const int length = settings.frequencyMedian;
    float* const padded = paddedFrame.data() + length;
    std::copy (frameMagnitudes, frameMagnitudes + numBins, padded);
    const auto& kernels = ExactMedian::fastest();
    if (length <= ExactMedian::maxNetworkLength)
    {
        const float* rows[ExactMedian::maxNetworkLength];
        for (int i = 0; i < length; ++i)
            rows[i] = padded + i - length / 2;
        kernels.network (rows, length, numBins, frequencyMedians.data());
    }
    else
    {
        kernels.slideAlong (padded, length, numBins, frequencyMedians.data());
    }
    std::complex<float>* const bins = fft.getComplex();
    for (int k = 0; k < numBins; ++k)
    {
        const float v = frequencyMedians[(size_t)k];
        const float h = timeMedians[(size_t)k];
        const float rt = v / (v + h + epsilon);
        const float r = settings.maskTransients ? rt : 1.0f - rt;
        float mask;
        if (r >= high)
            mask = 1.0f;
        else if (r <= low)
            mask = 0.0f;
        else
        {
            const float s = std::sin (phaseScale * (r - low));
            mask = s * s;
        }
        bins[k] = {spectrum[k].real() * mask, spectrum[k].imag() * mask};
    }
    fft.inverse();
    const float* const frame = fft.getReal();

    // Output before the stream's start is never read; skipping it keeps its ring slots clean.
    const std::int64_t start = m * settings.hop - n / 2;
    const int first = (int)std::max<std::int64_t> (0, -start);
    // In two contiguous pieces around the ring's end, so that the loop vectorises.
    const int begin = (int)((start + first) & outputMask);
    const int split = first + std::min (n - first, outputMask + 1 - begin);
    float* const sums = sum.data();
    float* const weights = weight.data();
    const float* const synth = synthWindow.data();
    const float* const w = window.data();
    for (int t = first; t < split; ++t)
    {
        sums[begin + t - first] += frame[t] * synth[t];
        weights[begin + t - first] += w[t] * w[t];
    }
    for (int t = split; t < n; ++t)
    {
        sums[t - split] += frame[t] * synth[t];
        weights[t - split] += w[t] * w[t];
    }
}

int FuzzyMedianRound::emit (float* masked, float* rest, int maxSamples) noexcept
{
    std::int64_t end = finalEnd;
    if (inputLength >= 0)
        end = std::min (end, inputLength);
    const int count =
        (int)std::max<std::int64_t> (0, std::min<std::int64_t> (maxSamples, end - numOut));
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t k = numOut + i;
        const auto slot = (size_t)(k & outputMask);
        // Where windows barely overlap the division would amplify rounding; an inverse STFT
        // leaves such samples at zero (none occur with these overlaps inside the input).
        const float w = weight[slot];
        const float y = w > 1.0e-10f ? sum[slot] / w : 0.0f;
        masked[i] = y;
        rest[i] = input[(size_t)(k & inputMask)] - y;
        sum[slot] = 0.0f;
        weight[slot] = 0.0f;
    }
    numOut += count;
    return count;
}
} // namespace trisep
