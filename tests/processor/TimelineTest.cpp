// Bounces that null: while the host's transport plays, the analysis frames follow its timeline,
// so that two runs fed the same audio at the same positions give the same output whatever the
// host ran before; jumps of the position re-lock without a click.

#include "processor/VTTrisepAudioProcessor.h"
#include "separation/TrisepProcessor.h"

#include "ProcessorTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>

using trisep::VTTrisepAudioProcessor;
using namespace trisep::test;
using Variant = VTTrisepAudioProcessor::Variant;

namespace
{
constexpr double fs = 44100.0;
constexpr int latency44k = 15104;

using Settings = std::vector<std::pair<const char*, float>>;

struct Setting
{
    const char* name;
    Variant variant;
    Settings values;
};

// Mutes, solos, gains at their ends and the wet limit moved, in both plug-ins (the Stems
// variant's side outputs are compared too).
const Setting settings[] = {
    {"defaults", Variant::trisep, {}},
    {"transients muted", Variant::trisep, {{"muteTransients", 1.0f}}},
    {"noise and sines soloed", Variant::trisep, {{"soloNoise", 1.0f}, {"soloSines", 1.0f}}},
    {"gains at their ends",
     Variant::trisep,
     {{"sinesMix", -12.0f},
      {"transientsMix", 12.0f},
      {"noiseMix", -12.0f},
      {"outGain", 12.0f},
      {"wetGain", -12.0f}}},
    {"wet limit moved", Variant::trisep, {{"wetFreq", 2000.0f}, {"sinesMix", 12.0f}}},
    {"Stems: sines muted, transients -12 dB, wet limit moved",
     Variant::stems,
     {{"muteSines", 1.0f}, {"transientsMix", -12.0f}, {"wetFreq", 500.0f}}},
};

// How the host reports the pre-roll: rolling at the positions before the bounce, stopped where
// the bounce starts, as an LV2 host does, with news of the transport only when it changes, or
// as Ardour 7 starts a delay-compensated export: the first latency of the input plays in before
// the transport rolls, while Ardour's LV2 side reports the transport stopped at positions that
// move on with the samples (after standing elsewhere), and its VST3 side a position that
// stands at the bounce's start (JUCE's VST3 wrapper gives the negative ones as 0). A host
// reports where a block's output belongs once delay-compensated, a latency before its input.
enum class PreRoll
{
    rolling,
    stopped,
    changesOnly,
    stoppedMoving,
    standing
};

// Tones, a click train and noise bursts, different on the two channels: a separation that
// depends on where the frames fall.
Signal music (int numSamples)
{
    auto left = add (add (sine ((size_t)numSamples, 440.0, fs, 0.3f),
                          sine ((size_t)numSamples, 1375.3, fs, 0.1f)),
                     noise ((size_t)numSamples, 0.03f, 5));
    auto right =
        add (sine ((size_t)numSamples, 330.0, fs, 0.3f), noise ((size_t)numSamples, 0.05f, 6));
    const auto bursts = noise ((size_t)numSamples, 0.5f, 7);
    for (int i = 300; i < numSamples; i += 5003)
        left[(size_t)i] += 0.8f;
    for (int i = 2000; i < numSamples; i += 10007)
        for (int k = 0; k < 2000 && i + k < numSamples; ++k)
            right[(size_t)(i + k)] += bursts[(size_t)(i + k)] * std::exp (-k / 300.0f);
    return {left, right};
}

// A bounce as a host runs it: prepares, hands the settings over, runs `preRoll` samples of
// silence, then input[start...] at timeline positions from `start` on and a latency of silence
// after it, in blocks of blockSize. Returns every output channel from the bounce's first sample
// on, on the timeline: index i is position start + i.
Signal bounce (const Setting& setting, const Signal& input, int start, int preRoll, int blockSize,
               PreRoll mode = PreRoll::rolling)
{
    VTTrisepAudioProcessor p (setting.variant);
    TestTransport transport;
    p.setPlayHead (&transport);
    p.prepareToPlay (fs, blockSize);
    for (const auto& [id, value] : setting.values)
        setParameter (p, id, value);

    const int numIn = (int)input.size();
    const int numOut = p.getTotalNumOutputChannels();
    const int length = (int)input[0].size() - start + latency44k;
    Signal out ((size_t)numOut, std::vector<float> ((size_t)length));
    juce::AudioBuffer<float> block (std::max (numIn, numOut), blockSize);
    juce::MidiBuffer midi;
    for (int done = -preRoll; done < length;)
    {
        int n = std::min (blockSize, (done < 0 ? 0 : length) - done);
        if ((mode == PreRoll::stoppedMoving || mode == PreRoll::standing) && done < latency44k)
            n = std::min (n, latency44k - done);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int c = 0; c < numIn && done >= 0; ++c)
            for (int k = 0; k < n; ++k)
            {
                const auto i = (size_t)(start + done + k);
                block.setSample (c, k, i < input[(size_t)c].size() ? input[(size_t)c][i] : 0.0f);
            }
        const auto reported = (juce::int64)start + done - latency44k;
        const bool first = done == -preRoll || done == 0;
        switch (mode)
        {
        case PreRoll::rolling:
            transport.playAt (reported);
            break;
        case PreRoll::stopped:
            if (done < 0)
                transport.stopAt (start - latency44k);
            else
                transport.playAt (reported);
            break;
        case PreRoll::changesOnly:
            if (!first)
                transport.next.reset();
            else if (done < 0)
                transport.stopAt (start - latency44k);
            else
                transport.playAt (reported);
            break;
        case PreRoll::stoppedMoving:
            if (done < -1008)
                transport.stopAt (start + 272);
            else if (done < latency44k)
                transport.stopAt (reported);
            else
                transport.playAt (reported);
            break;
        case PreRoll::standing:
            if (done < latency44k)
                transport.stopAt (start);
            else
                transport.playAt (reported);
            break;
        }
        p.processBlock (block, midi);
        for (int c = 0; c < numOut && done >= 0; ++c)
            std::copy_n (block.getReadPointer (c), n, out[(size_t)c].data() + done);
        done += n;
    }
    return out;
}

// The first index from which a and b agree bit for bit to the end (a's length when they differ
// at the last sample).
size_t identicalFrom (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t i = std::min (a.size(), b.size());
    while (i > 0 && std::memcmp (&a[i - 1], &b[i - 1], sizeof (float)) == 0)
        --i;
    return i;
}
} // namespace

// One input bounced from timeline position 0 after pre-rolls of silence of several lengths,
// reported five ways, at every setting: every output channel is the one without pre-roll, bit
// for bit from the bounce's first sample. The pre-roll leaves the path as a reset leaves it,
// and the settings, handed over after prepare, reach their values before the first sample.
TEST (Timeline, BouncesAfterAnyPreRollAreBitIdentical)
{
    const auto input = music (80000);
    struct PreRollCase
    {
        int samples;
        int blockSize;
        PreRoll mode;
    };
    const PreRollCase preRolls[] = {
        {1, 512, PreRoll::rolling},           {511, 1024, PreRoll::rolling},
        {1000, 333, PreRoll::rolling},        {7168, 1024, PreRoll::stopped},
        {30000, 4096, PreRoll::rolling},      {1000, 512, PreRoll::changesOnly},
        {7168, 700, PreRoll::changesOnly},    {30000, 256, PreRoll::stopped},
        {8192, 1024, PreRoll::stoppedMoving}, {1008, 1024, PreRoll::stoppedMoving},
        {1024, 1024, PreRoll::standing},      {0, 512, PreRoll::standing},
    };
    for (const auto& setting : settings)
    {
        const auto reference = bounce (setting, input, 0, 0, 512);
        for (const auto& pre : preRolls)
        {
            const auto got = bounce (setting, input, 0, pre.samples, pre.blockSize, pre.mode);
            for (size_t c = 0; c < got.size(); ++c)
                EXPECT_EQ (identicalFrom (got[c], reference[c]), 0u)
                    << setting.name << ", pre-roll " << pre.samples << " in blocks of "
                    << pre.blockSize << " (mode " << (int)pre.mode << "), channel " << c;
        }
    }
}

// A bounce that starts 44100 samples into the timeline (the same input from there on) has
// silence where the whole run had audio: it agrees with the whole run bit for bit once its
// output no longer reaches back before its start. For the components (the Stems variant's side
// outputs) that is start + the separator's memory span, latency included (32382 samples at
// 44.1 kHz). The main output also passes the crossovers at the wet limit, recursive filters
// that never forget entirely: at a 500 Hz or 2 kHz cut the span bounds it too, but at the
// default 20 Hz, with poles a few thousandths from 1, the double-precision states of the two
// runs keep apart by a few of their last bits, which now and then tips a float output sample
// by one step: from 1.5 s beyond the span, at most 4 float steps of the output's peak apart.
TEST (Timeline, ABounceFromLaterInTheTimelineAgreesBeyondTheMemorySpan)
{
    constexpr int start = 44100;
    trisep::TrisepProcessor probe;
    probe.reset (fs);
    const auto span = (size_t)probe.getMemorySpan();
    // 2 frames and a time median of history per stage: 2 * 8192 - 1 + 3 * 2048 at stage 0,
    // 2 * 512 - 1 + 69 * 128 at stage 1.
    ASSERT_EQ (span, 32382u);
    const size_t lowCutSettling = (size_t)(1.5 * fs);

    const auto input = music (start + (int)(span + lowCutSettling) + 10000);
    for (const auto& setting : settings)
    {
        const auto whole = bounce (setting, input, 0, 0, 512);
        const auto late = bounce (setting, input, start, 0, 1000);
        const bool lowCut = std::string (setting.name).find ("wet limit") == std::string::npos;
        for (size_t c = 0; c < late.size(); ++c)
        {
            const std::vector<float> wholeFromStart (whole[c].begin() + start, whole[c].end());
            const auto from = identicalFrom (late[c], wholeFromStart);
            std::printf ("%s, channel %zu: identical from start + %zu\n", setting.name, c, from);
            const bool main = c < 2;
            if (main && lowCut)
            {
                float peak = 0.0f, worst = 0.0f;
                size_t differing = 0;
                for (size_t i = span + lowCutSettling; i < late[c].size(); ++i)
                {
                    peak = std::max (peak, std::abs (wholeFromStart[i]));
                    worst = std::max (worst, std::abs (late[c][i] - wholeFromStart[i]));
                    differing += late[c][i] != wholeFromStart[i];
                }
                std::printf ("  beyond the span and 1.5 s: %zu samples differ, by %g of the "
                             "peak at most\n",
                             differing, (double)(worst / peak));
                EXPECT_LE (worst, 4.0f * std::numeric_limits<float>::epsilon() * peak)
                    << setting.name << ", channel " << c;
            }
            else
                EXPECT_LE (from, span) << setting.name << ", channel " << c;
            // Where the whole run plays something, the late one first plays the silence before
            // its start.
            if (std::any_of (wholeFromStart.begin(), wholeFromStart.end(),
                             [] (float v) { return v != 0.0f; }))
                EXPECT_GT (from, (size_t)latency44k) << setting.name << ", channel " << c;
        }
    }
}

namespace
{
// What a test host does block by block: the position it reports for a block starting `done`
// samples into the run (none: no position).
using Script = std::function<std::optional<juce::int64> (int done)>;

struct ScriptedRun
{
    Signal out;
    int numRelocks = 0;
};

ScriptedRun runScripted (const Setting& setting, const Signal& input, int blockSize,
                         const Script& script)
{
    VTTrisepAudioProcessor p (setting.variant);
    TestTransport transport;
    p.setPlayHead (&transport);
    p.prepareToPlay (fs, blockSize);
    for (const auto& [id, value] : setting.values)
        setParameter (p, id, value);
    const int numIn = (int)input.size();
    const int numOut = p.getTotalNumOutputChannels();
    const int length = (int)input[0].size();
    ScriptedRun r;
    r.out.assign ((size_t)numOut, std::vector<float> ((size_t)length));
    juce::AudioBuffer<float> block (std::max (numIn, numOut), blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < length; done += blockSize)
    {
        const int n = std::min (blockSize, length - done);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int c = 0; c < numIn; ++c)
            block.copyFrom (c, 0, input[(size_t)c].data() + done, n);
        if (const auto position = script (done))
            transport.playAt (*position);
        else
            transport.stopAt (0);
        p.processBlock (block, midi);
        for (int c = 0; c < numOut; ++c)
            std::copy_n (block.getReadPointer (c), n, r.out[(size_t)c].data() + done);
    }
    r.numRelocks = p.getNumRelocks();
    return r;
}

// The largest step between neighbouring samples, and whether every sample is finite.
float largestStep (const std::vector<float>& x, bool& finite)
{
    float step = 0.0f;
    finite = true;
    for (size_t i = 0; i < x.size(); ++i)
    {
        finite = finite && std::isfinite (x[i]);
        if (i > 0)
            step = std::max (step, std::abs (x[i] - x[i - 1]));
    }
    return step;
}
} // namespace

// A steady tone while the transport stands, then a transport start, a locate and a loop, each
// with the tone flowing right up to the jump: the frames re-lock three times, and the output
// held at each jump fades out while the new input fades in, so no output (the Stems variant's
// side outputs included) steps by more than the tone itself does, nor holds a non-finite sample,
// and after the last re-lock the tone comes out as it did before. Cleared without the fades, the
// path would drop from the tone to silence at the jump and start the tone from silence a latency
// later: steps of up to its amplitude.
TEST (Timeline, TransportStartLocateAndLoopRelockWithoutAClick)
{
    constexpr int blockSize = 512;
    constexpr int segment = 60 * blockSize;
    const int length = 4 * segment + 20 * blockSize;
    const auto tone = sine ((size_t)length, 440.0, fs, 0.5f);
    const Signal input{tone, tone};
    // 0.5 * 2 pi * 440 / 44100: the tone's own largest step.
    const float toneStep = 0.0314f;
    const Script script = [] (int done) -> std::optional<juce::int64>
    {
        if (done < segment)
            return std::nullopt; // stopped, audio flowing
        if (done < 2 * segment)
            return 1000000 + done; // transport start
        if (done < 3 * segment)
            return 5000000 + done;                           // locate
        return 5000000 + 2 * segment + (done - 3 * segment); // loop back
    };
    for (const auto& setting : {settings[0], settings[1], settings[5]})
    {
        const auto r = runScripted (setting, input, blockSize, script);
        // One more at the start: the tone, starting after prepare's silence, lies where the
        // stopped transport stands.
        EXPECT_EQ (r.numRelocks, 4) << setting.name;
        for (size_t c = 0; c < r.out.size(); ++c)
        {
            bool finite = false;
            const float step = largestStep (r.out[c], finite);
            EXPECT_TRUE (finite) << setting.name << ", channel " << c;
            EXPECT_LT (step, 1.6f * toneStep) << setting.name << ", channel " << c;
        }
        const auto level = [&] (size_t relock, size_t end)
        { return toneDb (r.out[0], 440.0, fs, relock + latency44k + 1000, end); };
        EXPECT_NEAR (level (3 * segment, (size_t)length), level (segment, 2 * segment), 0.5)
            << setting.name;
    }
}

// Positions that misbehave while playing: one that stands still, one that loops every 4096
// samples (shorter than the latency). Re-locking at each would keep the path cleared; the
// frames re-lock once, at the start, and run on, and the tone comes through.
TEST (Timeline, PositionsThatJumpBeforeALatencyKeepTheFramesRunning)
{
    constexpr int blockSize = 512;
    const int length = 120 * blockSize;
    const auto tone = sine ((size_t)length, 440.0, fs, 0.5f);
    const Signal input{tone, tone};
    const std::pair<const char*, Script> hosts[] = {
        {"standing still", [] (int) -> std::optional<juce::int64> { return 1000; }},
        {"short loop", [] (int done) -> std::optional<juce::int64> { return done % 4096; }},
        {"negative, standing still",
         [] (int) -> std::optional<juce::int64>
         { return std::numeric_limits<juce::int64>::min(); }},
    };
    for (const auto& [name, script] : hosts)
    {
        const auto r = runScripted (settings[0], input, blockSize, script);
        EXPECT_EQ (r.numRelocks, 1) << name;
        bool finite = false;
        largestStep (r.out[0], finite);
        EXPECT_TRUE (finite) << name;
        EXPECT_GT (toneDb (r.out[0], 440.0, fs, (size_t)length - 8000, (size_t)length), -9.0)
            << name;
    }
}
