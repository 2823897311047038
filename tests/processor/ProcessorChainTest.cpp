/*
 * Checks the whole processor against a chain rebuilt from its parts. referenceChain runs a
 * TrisepProcessor and splits both its output and the raw input at the wet frequency. It keeps the
 * separator's upper band scaled by the wet gain and adds the input's lower band delayed by the
 * separator's latency. Most tests feed a prepared processor through run in blocks and compare it
 * with that reference or with a second processor given the same input. Others cover latency and
 * the sample-rate callback, bypass, what prepare and reset forget, block lengths, non-finite
 * values, invalid rates and the spectra hand-off.
 */
#include "filters/CrossoverSplitterNBands.h"
#include "processor/Delay.h"
#include "processor/NumericHelpers.h"
#include "processor/ParamSmoother.h"
#include "processor/VTTrisepAudioProcessor.h"
#include "separation/TrisepProcessor.h"

#include "ProcessorTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using trisep::VTTrisepAudioProcessor;
using namespace trisep::test;

namespace
{
constexpr double fs = 44100.0;
// The expected latency at 44.1 kHz, in samples. Tests run at least this long so the output holds
// settled audio, and they compare from sample 0 because the reference carries the same delay.
constexpr int latency44k = 15104;

// The chain rebuilt from its parts: the separator's output above the wet limit plus the input's
// lower band delayed by the latency, with the separator's components muted as given.
std::vector<float> referenceChain (const std::vector<float>& x, double sampleRate, bool muteSines,
                                   bool muteTransients, bool muteNoise, float wetFreqHz = 20.0f,
                                   float wetGain = 1.0f)
{
    trisep::TrisepProcessor separator;
    separator.reset (sampleRate);
    separator.setSinesMuted (muteSines);
    separator.setTransientsMuted (muteTransients);
    separator.setNoiseMuted (muteNoise);
    // Two separate splitters, so that the input and the separator output each keep their own
    // filter state. Both are built at 20 Hz and then moved to the requested cut.
    trisep::CrossoverSplitterNBands inputSplit (2, {20.0f}, (float)sampleRate);
    trisep::CrossoverSplitterNBands wetSplit (2, {20.0f}, (float)sampleRate);
    inputSplit.setCutoffFreq (wetFreqHz);
    wetSplit.setCutoffFreq (wetFreqHz);
    // The dry path is delayed by the separator's own latency so that its lower band lines up with
    // the separator output.
    trisep::Delay dry ((float)separator.getLatency());

    const size_t n = x.size();
    std::vector<float> y (n), xLow (n), xHigh (n), yLow (n), yHigh (n);
    separator.process (x.data(), y.data(), (int)n);
    float* inputBands[] = {xLow.data(), xHigh.data()};
    float* wetBands[] = {yLow.data(), yHigh.data()};
    inputSplit.split (x.data(), (int)n, inputBands);
    wetSplit.split (y.data(), (int)n, wetBands);
    // Delays the input's lower band in place. yLow, the separator's own lower band, never enters
    // the sum.
    dry.process (xLow.data(), (int)n);
    for (size_t k = 0; k < n; ++k)
        y[k] = yHigh[k] * wetGain + xLow[k];
    return y;
}

Signal stereoTestSignal (int numSamples)
{
    // Left holds a 10 Hz tone below the default 20 Hz wet limit, a 440 Hz tone above it, and
    // noise. Right has different content, so crosstalk between channels would show in the
    // per-channel comparison.
    const auto left =
        add (add (sine (10.0, fs, numSamples, 0.3f), sine (440.0, fs, numSamples, 0.3f)),
             noise (numSamples, 0.05f, 1));
    const auto right = add (sine (2500.0, fs, numSamples, 0.4f), noise (numSamples, 0.1f, 2));
    return {left, right};
}
} // namespace

TEST (ProcessorChain, LatencyAndSampleRateCallback)
{
    VTTrisepAudioProcessor p;
    std::vector<std::pair<double, int>> calls;
    p.setOnSampleRateChanged ([&] (double sr, int bins) { calls.emplace_back (sr, bins); });

    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getLatencySamples(), latency44k);
    EXPECT_EQ (p.getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (p.getNumBuilds(), 1);
    ASSERT_EQ (calls.size(), 1u);
    // The callback fires with the rate and the bin count. 1025 and 2049 match half of a 2048- and
    // a 4096-point frame plus one, and 4096 is the frame size reported at 96 kHz.
    EXPECT_EQ (calls[0], std::make_pair (44100.0, 1025));

    p.prepareToPlay (44100.0, 1024);
    // Only the block size changed, so no callback is made.
    EXPECT_EQ (calls.size(), 1u);

    p.prepareToPlay (96000.0, 512);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[1], std::make_pair (96000.0, 2049));
    EXPECT_EQ (p.getAnalysisFrameSize(), 4096);
    // A change of sample rate does not count as a build; the channel change in the mono test below
    // does.
    EXPECT_EQ (p.getNumBuilds(), 1);

    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 17536);
    EXPECT_EQ (p.getAnalysisFrameSize(), 2048);

    // Once cleared, the callback is not called any more.
    p.setOnSampleRateChanged ({});
    p.prepareToPlay (44100.0, 512);
    // The 48 kHz prepare made the third call. After the callback is cleared, the return to 44.1
    // kHz adds none.
    EXPECT_EQ (calls.size(), 3u);
}

TEST (ProcessorChain, SampleRateCallbackAssignedWhilePreparing)
{
    VTTrisepAudioProcessor p;
    makeMono (p);
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    // A second thread sets and clears the callback while prepare alternates rates. Each of the 40
    // prepares changes the rate and may call at most once, so more than 40 calls would mean a
    // handler ran twice.
    std::thread editorThread (
        [&]
        {
            while (!done.load())
            {
                p.setOnSampleRateChanged ([&] (double, int) { ++calls; });
                p.setOnSampleRateChanged ({});
            }
        });
    for (int i = 0; i < 40; ++i)
        p.prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 512);
    done.store (true);
    editorThread.join();
    EXPECT_LE (calls.load(), 40);

    // A handler may clear or replace the callback while it runs.
    int reentrantCalls = 0;
    // The handler clears the callback from inside its own call. The 96 kHz prepare calls it once,
    // and the 44.1 kHz prepare finds it gone.
    p.setOnSampleRateChanged (
        [&] (double, int)
        {
            ++reentrantCalls;
            p.setOnSampleRateChanged ({});
        });
    p.prepareToPlay (96000.0, 512);
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (reentrantCalls, 1);
}

TEST (ProcessorChain, StereoToMonoRebuildsWithOneChannel)
{
    VTTrisepAudioProcessor p;
    p.prepareToPlay (fs, 512);
    // Prepared with the default stereo layout.
    EXPECT_EQ (p.getNumPreparedChannels(), 2);
    makeMono (p);
    p.prepareToPlay (fs, 512);
    EXPECT_EQ (p.getNumPreparedChannels(), 1);
    // Going from two channels to one is a second build, unlike the rate changes above.
    EXPECT_EQ (p.getNumBuilds(), 2);

    // Runs 8192 samples past the latency so that settled output follows the initial delay.
    const int n = latency44k + 8192;
    const auto x = sine (1000.0, fs, n, 0.5f);
    const auto out = run (p, {x}, {512});
    EXPECT_LT (maxAbsDiff (out[0], referenceChain (x, fs, false, false, false), 0, (size_t)n),
               1e-5f);
}

TEST (ProcessorChain, DefaultsGiveSeparatorAboveWetLimitAndDelayedInputBelow)
{
    const int n = latency44k + 44100;
    const auto input = stereoTestSignal (n);
    VTTrisepAudioProcessor p;
    p.prepareToPlay (fs, 512);
    const auto out = run (p, input, {512});

    for (size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const auto expected = referenceChain (input[c], fs, false, false, false);
        // The gain smoothers sit at 1 but step as a + b, which may differ from 1 by an ulp.
        EXPECT_LT (maxAbsDiff (out[c], expected, 0, (size_t)n), 1e-5f);
    }

    // The 10 Hz tone lies below the wet limit: its magnitude comes through unchanged; its phase
    // is the crossover's all-pass, so magnitudes are compared, not samples.
    const size_t settled = (size_t)latency44k + 8192;
    // The input side is read latency44k samples earlier, so both windows cover the same stretch of
    // the tone.
    EXPECT_NEAR (toneDb (out[0], 10.0, fs, settled, (size_t)n),
                 toneDb (input[0], 10.0, fs, settled - latency44k, (size_t)n - latency44k), 0.1);
}

TEST (ProcessorChain, MutesAndSolosReachTheSeparator)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> switchesOn;
        bool muteSines, muteTransients, muteNoise;
    };
    // The expected mute flags follow the solo/mute rule: a solo overrides its own mute and
    // silences every component that is not soloed.
    const Case cases[] = {
        {"all muted", {"muteSines", "muteTransients", "muteNoise"}, true, true, true},
        {"solo sines over its mute", {"soloSines", "muteSines"}, false, true, true},
        {"solo sines and noise", {"soloSines", "soloNoise"}, false, true, false},
        {"mute transients", {"muteTransients"}, false, true, false},
    };
    const int n = latency44k + 22050;
    const auto x =
        add (add (sine (10.0, fs, n, 0.3f), sine (700.0, fs, n, 0.3f)), noise (n, 0.1f, 3));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VTTrisepAudioProcessor p;
        makeMono (p);
        for (auto* id : c.switchesOn)
            setParameter (p, id, 1.0f);
        p.prepareToPlay (fs, 512);
        const auto out = run (p, {x}, {512});
        const auto expected = referenceChain (x, fs, c.muteSines, c.muteTransients, c.muteNoise);
        EXPECT_LT (maxAbsDiff (out[0], expected, 0, (size_t)n), 1e-5f);
    }

    // With everything muted only the delayed lower band remains: the 700 Hz tone is gone, the
    // 10 Hz tone keeps the level of the fourth-order Linkwitz-Riley low-pass at half its cut,
    // 1 / (1 + 0.5^4).
    VTTrisepAudioProcessor p;
    makeMono (p);
    for (auto* id : {"muteSines", "muteTransients", "muteNoise"})
        setParameter (p, id, 1.0f);
    p.prepareToPlay (fs, 512);
    const auto out = run (p, {x}, {512});
    const size_t settled = (size_t)latency44k + 8192;
    // 700 Hz lies only in the upper band, which carries nothing but the fully muted separator
    // output.
    EXPECT_LT (toneDb (out[0], 700.0, fs, settled, (size_t)n), -60.0);
    // At 10 Hz against the 20 Hz cut the ratio is 0.5, so the level is 1 / 1.0625 ≈ 0.941, about
    // -0.53 dB.
    const double lowPassDb = 20.0 * std::log10 (1.0 / (1.0 + std::pow (0.5, 4.0)));
    EXPECT_NEAR (toneDb (out[0], 10.0, fs, settled, (size_t)n),
                 toneDb (x, 10.0, fs, settled - latency44k, (size_t)n - latency44k) + lowPassDb,
                 0.05);
}

TEST (ProcessorChain, WetFreqAndWetGainShapeOnlyTheUpperBand)
{
    // Set before prepare: the smoothers start at their targets.
    const int n = latency44k + 22050;
    const auto x =
        add (add (sine (150.0, fs, n, 0.3f), sine (3000.0, fs, n, 0.3f)), noise (n, 0.05f, 13));
    VTTrisepAudioProcessor p;
    makeMono (p);
    // Both values are set before prepare, so there is no glide. The -12 dB wet gain scales only
    // the separator's upper band, as in the reference.
    setParameter (p, "wetFreq", 1000.0f);
    setParameter (p, "wetGain", -12.0f);
    p.prepareToPlay (fs, 512);
    const auto out = run (p, {x}, {512});
    const auto expected =
        referenceChain (x, fs, false, false, false, 1000.0f, trisep::dbToAmp (-12.0f));
    EXPECT_LT (maxAbsDiff (out[0], expected, 0, (size_t)n), 1e-5f);
}

TEST (ProcessorChain, WetFreqMovesOneSmoothingStepPerBlock)
{
    for (double sampleRate : {44100.0, 96000.0})
    {
        VTTrisepAudioProcessor p;
        makeMono (p);
        p.prepareToPlay (sampleRate, 256);
        // Set after prepare, so the smoother starts at the 20 Hz default and has to glide toward
        // 1000 Hz.
        setParameter (p, "wetFreq", 1000.0f);

        // The same law the processor's smoother follows, stepped once per block.
        trisep::ParamSmoother law (20.0f, (float)sampleRate, 0.546875f);
        law.setTargetValue (1000.0f);
        const Signal silence{std::vector<float> (256)};
        EXPECT_FLOAT_EQ (p.getSmoothedWetFreq(), 20.0f);
        for (int block = 0; block < 8; ++block)
        {
            run (p, silence, {256});
            // After each 256-sample block, the processor's wet frequency must equal the law
            // stepped once more, which means one step per block rather than one per sample.
            EXPECT_FLOAT_EQ (p.getSmoothedWetFreq(), law.process());
        }
        // About 23 % of the remaining distance per block at 44.1 kHz.
        if (sampleRate == 44100.0)
            EXPECT_NEAR (law.getPole(), 0.7707f, 1e-4f);

        // An empty block is no block: the frequency does not move.
        const float before = p.getSmoothedWetFreq();
        juce::AudioBuffer<float> empty (1, 0);
        juce::MidiBuffer midi;
        p.processBlock (empty, midi);
        EXPECT_EQ (p.getSmoothedWetFreq(), before);
    }
}

TEST (ProcessorChain, BypassIsTheInputDelayedByTheLatency)
{
    const int n = latency44k + 4096;
    const auto input = stereoTestSignal (n);
    VTTrisepAudioProcessor p;
    p.prepareToPlay (fs, 512);
    // The last argument runs the processor bypassed. The output must be zeros for the first
    // latency44k samples, then the input, bit for bit.
    const auto out = run (p, input, {512}, true);
    for (size_t c = 0; c < 2; ++c)
    {
        for (int i = 0; i < latency44k; ++i)
            ASSERT_EQ (out[c][(size_t)i], 0.0f);
        for (int i = latency44k; i < n; ++i)
            ASSERT_EQ (out[c][(size_t)i], input[c][(size_t)(i - latency44k)]) << i;
    }
    std::vector<float> a, b, d;
    // Bypass publishes no spectra.
    EXPECT_FALSE (p.getSpectra (a, b, d));
}

TEST (ProcessorChain, LeavingBypassContinuesTheNormalOutput)
{
    const int n = latency44k + 3 * 8192;
    const auto input = stereoTestSignal (n);
    VTTrisepAudioProcessor normal, switched;
    normal.prepareToPlay (fs, 512);
    switched.prepareToPlay (fs, 512);
    // A processor that is never bypassed gives the target output.
    const auto expected = run (normal, input, {512});

    // Bypassed for the first part, then processing again: from the switch on, the output is the
    // one the processor would have given without bypass, not audio from before bypass.
    const int switchAt = latency44k + 8192;
    Signal head{std::vector<float> (input[0].begin(), input[0].begin() + switchAt),
                std::vector<float> (input[1].begin(), input[1].begin() + switchAt)};
    Signal tail{std::vector<float> (input[0].begin() + switchAt, input[0].end()),
                std::vector<float> (input[1].begin() + switchAt, input[1].end())};
    // The bypassed head's output is thrown away. Only the samples after the switch are compared,
    // bit-exact, against expected offset by switchAt.
    run (switched, head, {512}, true);
    const auto out = run (switched, tail, {512});
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < tail[c].size(); ++i)
            ASSERT_EQ (out[c][i], expected[c][i + (size_t)switchAt]) << c << " " << i;
}

TEST (ProcessorChain, PrepareClearsAudioFromBefore)
{
    const int n = latency44k + 4096;
    // A loud 10 Hz tone fills the delay lines and the crossovers' lower band before the second
    // prepare.
    const Signal loud{sine (10.0, fs, n, 0.8f)};
    const Signal silence{std::vector<float> ((size_t)n)};
    for (bool bypassed : {false, true})
    {
        SCOPED_TRACE (bypassed);
        VTTrisepAudioProcessor p;
        makeMono (p);
        p.prepareToPlay (fs, 512);
        run (p, loud, {512});
        p.prepareToPlay (fs, 512);
        const auto out = run (p, silence, {512}, bypassed);
        // Neither the delay lines nor the crossovers' filter state may replay the tone.
        for (size_t i = 0; i < (size_t)n; ++i)
            ASSERT_EQ (out[0][i], 0.0f) << i;
    }
}

// prepareToPlay, and the host's reset (which may come on the audio thread), both leave nothing
// of what was processed before and start from the parameters' current values, exactly as a
// processor prepared afresh with those values.
TEST (ProcessorChain, PrepareAndResetForgetEverythingProcessedBefore)
{
    const int n = latency44k + 8192;
    const Signal input{add (sine (523.0, fs, n, 0.4f), noise (n, 0.2f, 9))};
    const std::pair<const char*, float> settings[] = {
        {"sinesMix", 6.0f}, {"muteNoise", 1.0f}, {"wetFreq", 300.0f}, {"outGain", -3.0f}};
    for (bool viaReset : {false, true})
        for (int before : {512, 30000})
        {
            // Histories of 512 and 30000 samples, one shorter and one longer than the latency, are
            // followed by the same settings. After reset or prepare, used must then be
            // bit-identical to fresh.
            SCOPED_TRACE (testing::Message() << (viaReset ? "reset" : "prepare") << ", " << before);
            VTTrisepAudioProcessor fresh, used;
            makeMono (fresh);
            makeMono (used);
            used.prepareToPlay (fs, 512);
            run (used, {noise (before, 0.8f, 10)}, {512});
            for (auto [id, value] : settings)
            {
                setParameter (fresh, id, value);
                setParameter (used, id, value);
            }
            // fresh is prepared after the settings, so its smoothers start at their targets. used
            // must reach that state through reset or prepare alone.
            fresh.prepareToPlay (fs, 512);
            if (viaReset)
                used.reset();
            else
                used.prepareToPlay (fs, 512);
            EXPECT_EQ (run (used, input, {512})[0], run (fresh, input, {512})[0]);
        }
}

TEST (ProcessorChain, OutGainScalesFromTheFirstSampleAfterPrepare)
{
    const int n = latency44k + 8192;
    const Signal input{add (sine (60.0, fs, n, 0.3f), noise (n, 0.2f, 12))};
    VTTrisepAudioProcessor plain, louder;
    makeMono (plain);
    makeMono (louder);
    plain.prepareToPlay (fs, 512);
    louder.prepareToPlay (fs, 512);
    // Set after prepare, and one block is run, so louder's gain smoother has moved away from its
    // start. The prepare below must place it at the 6 dB target at once.
    setParameter (louder, "outGain", 6.0f);
    run (louder, {std::vector<float> (512)}, {512});
    plain.prepareToPlay (fs, 512);
    louder.prepareToPlay (fs, 512);
    const auto a = run (plain, input, {512})[0];
    const auto b = run (louder, input, {512})[0];
    const float g = trisep::dbToAmp (6.0f);
    // Every sample, the first included, must carry the full gain; a glide would show as a mismatch
    // near the start.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (b[i], g * a[i], 1e-5f) << i;
}

TEST (ProcessorChain, AnyBlockLengthGivesTheSameOutput)
{
    const int n = 300000 + 9000;
    const Signal input{add (sine (330.0, fs, n, 0.4f), noise (n, 0.1f, 4))};
    VTTrisepAudioProcessor reference;
    makeMono (reference);
    reference.prepareToPlay (fs, 512);
    const auto expected = run (reference, input, {512});

    // The patterns mix zero-length blocks, single samples, lengths just under and over 4096, and
    // blocks far longer than the announced 512. The output must still match uniform 512-sample
    // blocks bit for bit.
    const std::vector<std::vector<int>> patterns = {
        {1, 0, 7, 4095, 4097, 0, 33},
        {300000},
        {8192, 1, 16384},
    };
    for (const auto& pattern : patterns)
    {
        VTTrisepAudioProcessor p;
        makeMono (p);
        p.prepareToPlay (fs, 512);
        const auto out = run (p, input, pattern);
        EXPECT_EQ (out[0], expected[0]);
    }
}

TEST (ProcessorChain, NonFiniteInputIsProcessedAsZero)
{
    const int n = latency44k + 20000;
    auto clean = add (sine (10.0, fs, n, 0.3f), sine (900.0, fs, n, 0.3f));
    auto dirty = clean;
    // The 600 samples from 3000 on cycle through NaN, +inf and -inf, while the clean copy has
    // zeros there. Exact equality therefore shows that each one is treated as 0.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int i = 3000; i < 3600; ++i)
    {
        dirty[(size_t)i] = bad[i % 3];
        clean[(size_t)i] = 0.0f;
    }
    // The same check runs on the processing path and on the bypass path.
    for (bool bypassed : {false, true})
    {
        VTTrisepAudioProcessor a, b;
        makeMono (a);
        makeMono (b);
        a.prepareToPlay (fs, 512);
        b.prepareToPlay (fs, 512);
        const auto out = run (a, {dirty}, {512}, bypassed);
        const auto expected = run (b, {clean}, {512}, bypassed);
        for (float v : out[0])
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_EQ (out[0], expected[0]);
    }
}

TEST (ProcessorChain, NonFiniteParameterValuesKeepTheLastFiniteOne)
{
    // A host may send a NaN normalised value; JUCE's range conversion lets it through to the
    // live value. Each float parameter set to NaN mid-stream must sound as if it had kept its
    // previous value, and the output must stay finite.
    const int n = latency44k + 8192;
    const auto x = add (sine (10.0, fs, n, 0.3f), sine (900.0, fs, n, 0.3f));
    for (const char* id :
         {"sinesMix", "transientsMix", "noiseMix", "outGain", "wetFreq", "wetGain"})
    {
        VTTrisepAudioProcessor a, b;
        makeMono (a);
        makeMono (b);
        a.prepareToPlay (fs, 512);
        b.prepareToPlay (fs, 512);
        // Both processors run the same input first. NaN is then sent to a only, so b stands for a
        // that kept its last finite value.
        const auto first = run (a, {x}, {512}, false);
        run (b, {x}, {512}, false);
        a.parameters.getParameter (id)->setValueNotifyingHost (
            std::numeric_limits<float>::quiet_NaN());
        const auto out = run (a, {x}, {512}, false);
        const auto expected = run (b, {x}, {512}, false);
        for (float v : out[0])
            ASSERT_TRUE (std::isfinite (v)) << id;
        EXPECT_EQ (out[0], expected[0]) << id;
        // Guards that the first run produced samples at all.
        EXPECT_FALSE (first[0].empty());
    }
}

TEST (ProcessorChain, NonFiniteSwitchValuesKeepTheLastState)
{
    // The switches come through the same host path: a NaN must neither switch one off nor on.
    const int n = latency44k + 8192;
    const auto x =
        add (add (sine (10.0, fs, n, 0.3f), sine (700.0, fs, n, 0.3f)), noise (n, 0.1f, 4));
    for (const char* id :
         {"soloSines", "muteSines", "soloTransients", "muteTransients", "soloNoise", "muteNoise"})
    {
        // Each switch is checked starting from on and starting from off, since a NaN could be read
        // either way.
        for (float before : {1.0f, 0.0f})
        {
            SCOPED_TRACE (std::string (id) + (before > 0.5f ? " on" : " off"));
            VTTrisepAudioProcessor a, b;
            makeMono (a);
            makeMono (b);
            setParameter (a, id, before);
            setParameter (b, id, before);
            a.prepareToPlay (fs, 512);
            b.prepareToPlay (fs, 512);
            run (a, {x}, {512});
            run (b, {x}, {512});
            a.parameters.getParameter (id)->setValueNotifyingHost (
                std::numeric_limits<float>::quiet_NaN());
            EXPECT_EQ (run (a, {x}, {512})[0], run (b, {x}, {512})[0]);
        }
    }
}

TEST (ProcessorChain, InvalidSampleRatesGiveSilenceUntilAValidPrepare)
{
    // 8000 is accepted below while 7999 is not, and 384001 is refused. NaN, infinity, zero, a
    // negative rate and 100 Hz are refused as well.
    const double rates[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            0.0,
                            -44100.0,
                            100.0,
                            7999.0,
                            384001.0};
    const Signal input{sine (1000.0, fs, 4096, 0.5f)};
    auto isSilent = [] (const Signal& s)
    {
        for (float v : s[0])
            if (v != 0.0f)
                return false;
        return true;
    };
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        VTTrisepAudioProcessor p;
        makeMono (p);
        int calls = 0;
        p.setOnSampleRateChanged ([&] (double, int) { ++calls; });
        p.prepareToPlay (rate, 512);
        // A refused rate calls no callback, leaves the reported rate at -1, and makes both the
        // normal and bypass paths silent.
        EXPECT_EQ (calls, 0);
        EXPECT_EQ (p.getCurrentSampleRate(), -1.0);
        EXPECT_TRUE (isSilent (run (p, input, {512})));
        EXPECT_TRUE (isSilent (run (p, input, {512}, true)));

        p.prepareToPlay (8000.0, 512);
        EXPECT_EQ (calls, 1);
        // A refused prepare after a valid one keeps reporting 8000 Hz, yet the output still goes
        // silent.
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getCurrentSampleRate(), 8000.0);
        EXPECT_TRUE (isSilent (run (p, input, {512})));
    }

    // Never prepared at all: silence too, not a crash.
    VTTrisepAudioProcessor p;
    EXPECT_TRUE (isSilent (run (p, input, {512})));
}

TEST (ProcessorChain, ChannelsBeyondThePreparedOnesAreCleared)
{
    // A host that hands over more channels than it prepared gets them cleared, not processed
    // with objects that do not exist.
    VTTrisepAudioProcessor p;
    makeMono (p);
    p.prepareToPlay (fs, 512);
    const auto x = sine (440.0, fs, latency44k + 2048, 0.5f);
    // Three channels go to a processor prepared in mono: channel 0 is processed as usual, while
    // channels 1 and 2 come out as zeros.
    const auto out = run (p, {x, x, x}, {512});
    EXPECT_LT (maxAbsDiff (out[0], referenceChain (x, fs, false, false, false), 0, x.size()),
               1e-5f);
    for (size_t c = 1; c < 3; ++c)
        for (float v : out[c])
            ASSERT_EQ (v, 0.0f);
}

TEST (ProcessorChain, SpectraComeFromChannelZeroAndAreTakenOnce)
{
    const int n = 8192;
    // Channel 0 is silent and channel 1 carries a loud 1 kHz tone.
    const Signal input{std::vector<float> ((size_t)n), sine (1000.0, fs, n, 0.9f)};
    VTTrisepAudioProcessor p;
    p.prepareToPlay (fs, 512);
    std::vector<float> noiseSpec, sinesSpec, outSpec;
    // Nothing has been processed yet, so there is nothing to take.
    EXPECT_FALSE (p.getSpectra (noiseSpec, sinesSpec, outSpec));

    run (p, input, {512});
    // 8192 samples are enough for spectra to be published, and each spectrum holds 1025 bins.
    ASSERT_TRUE (p.getSpectra (noiseSpec, sinesSpec, outSpec));
    ASSERT_EQ (outSpec.size(), 1025u);
    EXPECT_EQ (noiseSpec.size(), 1025u);
    EXPECT_EQ (sinesSpec.size(), 1025u);
    // The loud right channel shows nowhere: the display follows channel 0, which is silent.
    for (size_t k = 0; k < outSpec.size(); ++k)
        ASSERT_EQ (outSpec[k], 0.0f) << k;
    // A second take with no new blocks in between finds nothing, so each publication is handed
    // over only once.
    EXPECT_FALSE (p.getSpectra (noiseSpec, sinesSpec, outSpec));
}
