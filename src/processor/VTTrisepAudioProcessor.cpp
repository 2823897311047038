#include "processor/VTTrisepAudioProcessor.h"

#include "dsp/NumericHelpers.h"
#include "filters/CrossoverSplitterNBands.h"
#include "processor/SavedState.h"
#include "separation/TrisepProcessor.h"
#include "spectral/OverlapAdd.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
namespace
{
constexpr float gainSmoothTimeMs = 140.0f;
// 140/256 ms: stepped once per block, it covers about 23 % of the remaining distance per block.
constexpr float wetFreqSmoothTimeMs = 0.546875f;
constexpr float wetFreqSettledHz = 1e-10f;
// A re-lock's cross-fade: short enough to keep the start of the new audio, long enough not to
// click.
constexpr double relockFadeSeconds = 0.005;

void copySpectrum (const std::vector<float>& from, std::vector<float>& to) noexcept
{
    // Both sides reserve the destination's capacity beforehand, so this does not allocate.
    to.assign (from.begin(), from.end());
}

// The names hosts show for the Stems variant's auxiliary outputs, in component order.
constexpr const char* stemOutputNames[] = {"Sines", "Transients", "Noise"};
} // namespace

juce::AudioProcessor::BusesProperties VTTrisepAudioProcessor::busesFor (Variant variant)
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    if (variant == Variant::stems)
        for (const char* name : stemOutputNames)
            buses = buses.withOutput (name, juce::AudioChannelSet::stereo(), true);
    return buses;
}

VTTrisepAudioProcessor::VTTrisepAudioProcessor (Variant v)
    : juce::AudioProcessor (busesFor (v)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()), variant (v)
{
    // The atomics live as long as the container; looking them up once keeps string lookups off
    // the audio thread.
    live.gain[sines].value = parameters.getRawParameterValue (ParamIds::sinesMix);
    live.gain[transients].value = parameters.getRawParameterValue (ParamIds::transientsMix);
    live.gain[noise].value = parameters.getRawParameterValue (ParamIds::noiseMix);
    live.outGain.value = parameters.getRawParameterValue (ParamIds::outGain);
    live.wetFreq.value = parameters.getRawParameterValue (ParamIds::wetFreq);
    live.wetGain.value = parameters.getRawParameterValue (ParamIds::wetGain);
    live.solo[sines].value = parameters.getRawParameterValue (ParamIds::soloSines);
    live.mute[sines].value = parameters.getRawParameterValue (ParamIds::muteSines);
    live.solo[transients].value = parameters.getRawParameterValue (ParamIds::soloTransients);
    live.mute[transients].value = parameters.getRawParameterValue (ParamIds::muteTransients);
    live.solo[noise].value = parameters.getRawParameterValue (ParamIds::soloNoise);
    live.mute[noise].value = parameters.getRawParameterValue (ParamIds::muteNoise);
    for (auto* f : {&live.gain[sines], &live.gain[transients], &live.gain[noise], &live.outGain,
                    &live.wetFreq, &live.wetGain})
        f->lastFinite = f->value->load();

    wetFreqSmoother = std::make_unique<ParamSmoother> (minWetFreqHz, 44100.0f, wetFreqSmoothTimeMs);
}

VTTrisepAudioProcessor::~VTTrisepAudioProcessor() = default;

bool VTTrisepAudioProcessor::isSupportedSampleRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate >= minSampleRateHz &&
           sampleRate <= maxSampleRateHz;
}

int VTTrisepAudioProcessor::analysisFrameSize (double sampleRate) noexcept
{
    return nearestPowerOfTwo (juce::jmax (1, (int)(sampleRate / 23.0)));
}

bool VTTrisepAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != out)
        return false;
    if (variant != Variant::stems)
        return true;
    if (layouts.outputBuses.size() != 1 + numStemOutputs)
        return false;
    for (int b = 1; b <= numStemOutputs; ++b)
    {
        const auto& aux = layouts.outputBuses.getReference (b);
        if (!aux.isDisabled() && aux != out)
            return false;
    }
    return true;
}

void VTTrisepAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::ignoreUnused (samplesPerBlock);

    if (!isSupportedSampleRate (sampleRate))
    {
        prepared = false;
        return;
    }

    const int numChannels = juce::jmax (0, getTotalNumInputChannels());
    bufferSize = analysisFrameSize (sampleRate);
    const int numBins = bufferSize / 2 + 1;

    if (sampleRate != currentSampleRate.load())
    {
        currentSampleRate.store (sampleRate);
        // The lock keeps an editor from clearing the callback (and going away) during the call;
        // calling a copy lets a handler re-assign it without destroying the running function.
        const juce::ScopedLock lock (callbackLock);
        if (auto callback = onSampleRateChanged)
            callback (sampleRate, numBins);
    }

    if ((int)inputCrossovers.size() != numChannels)
        rebuild (numChannels, sampleRate);

    // The separators start from the live gains and mutes, as after a latency of silence.
    applySeparatorParameters();
    for (auto& p : trisepProcessors)
    {
        p->reset (sampleRate);
        p->setMaximumBlockSize (maxChunkSamples);
    }
    for (auto* list : {&sinesDisplayOverlaps, &noiseDisplayOverlaps, &outDisplayOverlaps})
        for (auto& overlap : *list)
            overlap->setBufferSize (bufferSize);

    const std::vector<float> cuts{minWetFreqHz};
    for (auto* list : {&inputCrossovers, &wetCrossovers})
        for (auto& c : *list)
            c = std::make_unique<CrossoverSplitterNBands> (2, cuts, (float)sampleRate);

    const int latency = trisepProcessors.empty() ? 0 : trisepProcessors[0]->getLatency();
    setLatencySamples (latency);
    updateHostDisplay();

    for (auto* list : {&dryDelays, &bypassDelays})
        for (auto& d : *list)
            d.setDelay ((float)latency);

    for (int b = 0; b < numStemOutputs; ++b)
        for (int c = 0; c < 2; ++c)
        {
            const auto* bus = variant == Variant::stems ? getBus (false, 1 + b) : nullptr;
            const bool present = bus != nullptr && bus->isEnabled() &&
                                 c < bus->getNumberOfChannels() && c < numChannels;
            stemChannels[(size_t)b][(size_t)c] =
                present ? getChannelIndexInProcessBlockBuffer (false, 1 + b, c) : -1;
        }

    for (auto* v :
         {&inputScratch, &bypassScratch, &wetScratch, &inputLow, &inputHigh, &wetLow, &wetHigh})
        v->assign ((size_t)maxChunkSamples, 0.0f);

    fadeLength =
        juce::jlimit (16, maxChunkSamples, (int)std::lround (sampleRate * relockFadeSeconds));
    fadeOut.resize ((size_t)fadeLength);
    for (int k = 0; k < fadeLength; ++k)
    {
        const double c = std::cos (juce::MathConstants<double>::halfPi * (k + 0.5) / fadeLength);
        fadeOut[(size_t)k] = (float)(c * c);
    }
    tails.assign ((size_t)numChannels,
                  std::vector<float> ((size_t)((1 + numStemOutputs) * fadeLength), 0.0f));

    {
        const std::lock_guard<std::mutex> lock (spectraMutex);
        for (auto* v : {&noiseSpectrum, &sinesSpectrum, &outSpectrum})
            v->reserve ((size_t)numBins);
    }

    prepared = true;
    resetSignalPath();
}

void VTTrisepAudioProcessor::reset()
{
    if (prepared)
        resetSignalPath();
}

void VTTrisepAudioProcessor::resetSignalPath() noexcept
{
    clearPath (false, 0);
    for (auto* list : {&sinesDisplayOverlaps, &noiseDisplayOverlaps, &outDisplayOverlaps})
        for (auto& overlap : *list)
            overlap->reset();
    for (auto& d : bypassDelays)
        d.reset();
    timeline = {};
    timeline.tailDone = fadeLength;
    timeline.fadeInDone = fadeLength;
}

void VTTrisepAudioProcessor::clearPath (bool atPosition, juce::int64 position) noexcept
{
    const auto rate = (float)currentSampleRate.load();

    applySeparatorParameters();
    for (auto& p : trisepProcessors)
    {
        if (atPosition)
            p->resetAt (position);
        else
            p->reset();
    }

    const float outGain = dbToAmp (live.outGain.read());
    for (auto& s : outGainSmoothers)
    {
        s->setTargetValue (outGain);
        s->reset (rate);
    }
    const float wetGain = dbToAmp (live.wetGain.read());
    for (auto& s : wetGainSmoothers)
    {
        s->setTargetValue (wetGain);
        s->reset (rate);
    }

    // The filters' and delay lines' state holds audio from before this call, which would
    // otherwise ring out now and come out again a latency later through the dry delay.
    for (auto* list : {&inputCrossovers, &wetCrossovers})
        for (auto& c : *list)
            c->reset();
    const float wetFreq = live.wetFreq.read();
    setWetFreq (wetFreq);
    wetFreqSmoother->setTargetValue (wetFreq);
    wetFreqSmoother->reset (rate);

    for (auto& d : dryDelays)
        d.reset();
}

VTTrisepAudioProcessor::HostPosition VTTrisepAudioProcessor::readPosition() const noexcept
{
    const auto* head = getPlayHead();
    if (head == nullptr)
        return {};
    const auto info = head->getPosition();
    if (!info.hasValue())
        return {HostPosition::Kind::noNews, 0};
    const auto samples = info->getTimeInSamples();
    if (!samples.hasValue())
        return {};
    return {info->getIsPlaying() ? HostPosition::Kind::playing : HostPosition::Kind::stopped,
            *samples};
}

namespace
{
// Positions wrap, rather than overflow, at the ends of the 64-bit timeline.
juce::int64 advance (juce::int64 position, juce::int64 by) noexcept
{
    return (juce::int64) ((juce::uint64)position + (juce::uint64)by);
}
} // namespace

void VTTrisepAudioProcessor::followTimeline (int numSamples, bool sound) noexcept
{
    auto& t = timeline;
    auto position = readPosition();
    // Without news, an LV2 host's transport stands where it stood or rolls on as it rolled.
    if (position.kind == HostPosition::Kind::noNews)
    {
        position = t.last;
        if (position.kind == HostPosition::Kind::playing)
            position.samples = t.lastEnd;
    }
    const bool known =
        t.last.kind == HostPosition::Kind::stopped || t.last.kind == HostPosition::Kind::playing;
    const bool same = known && position.samples == t.last.samples;
    // A stopped transport whose position moves on with the samples rolls all the same: Ardour 7
    // pre-rolls the latency before an export so, and JUCE's Standalone counts its samples so.
    const bool follows = known && position.samples == t.lastEnd;
    // Held: a stopped transport standing still (or first heard of), and a rolling one whose
    // position does not move: JUCE's VST3 wrapper gives every negative position as 0, so a
    // roll that starts at 0 may have started before it, and 0 is held until it moves on.
    const bool held = (position.kind == HostPosition::Kind::stopped && (same || !known)) ||
                      (position.kind == HostPosition::Kind::playing &&
                       (t.last.kind == HostPosition::Kind::playing ? same : position.samples == 0));
    // A stopped position that jumps as audio starts after silence is taken to roll on from
    // there, as one that moves on does.
    const bool rolls =
        !held &&
        (position.kind == HostPosition::Kind::playing ||
         (position.kind == HostPosition::Kind::stopped && (follows || (!t.heard && sound))));
    t.last = position;
    t.lastEnd = advance (position.samples, numSamples);

    if (held)
    {
        // A host holding its position while audio flows: stopped, pre-rolling the latency of a
        // delay-compensated start (Ardour 7 does that with its transport stopped), or JUCE's
        // VST3 wrapper giving every negative position as 0. Audio that starts after silence
        // plays at the held position once compensated, so its input lies there; a path that
        // has taken only silence re-locks to it for nothing.
        if (!t.heard && sound)
        {
            relock (position.samples);
            t.expected = position.samples;
            t.tracking = true;
        }
        else if (!t.heard)
            t.tracking = false;
        t.rolling = false;
    }
    else if (!rolls)
    {
        // No position, or a stopped transport whose position jumps: the frames run on.
        t.rolling = false;
        t.tracking = false;
        t.locked = false;
    }
    else
    {
        const auto input = advance (position.samples, getLatencySamples());
        const bool start = !t.rolling;
        const bool contiguous = t.tracking && input == t.expected;
        const bool jump = !start && !contiguous;
        // A path that has taken nothing but silence since it was cleared stands where a re-lock
        // leaves it, the frames' phase aside, so re-locking it costs nothing.
        const bool silent = !t.heard;
        const bool wanted = (start && !(t.locked && contiguous)) || jump || (!t.locked && silent);
        // Otherwise a re-lock drops a latency of held audio: a host whose position jumps again
        // before it has run on for a latency (a loop shorter than that, a position standing
        // still while playing) keeps the frames running instead, until its next start or a jump
        // after a latency of steady playing.
        const juce::int64 latency = getLatencySamples();
        const bool allowed =
            silent || (t.sinceRelock >= latency && (start || t.contiguous >= latency));
        if (wanted && allowed)
            relock (input);
        else if (wanted)
            t.locked = false;
        if (start || jump)
            t.contiguous = 0;
        t.rolling = true;
        t.tracking = true;
        t.expected = input;
    }
    if (t.tracking)
    {
        t.expected = advance (t.expected, numSamples);
        t.contiguous += numSamples;
    }
    t.sinceRelock += numSamples;
}

void VTTrisepAudioProcessor::relock (juce::int64 position) noexcept
{
    auto& t = timeline;
    if (t.heard)
        captureTail();
    // Audio that ran right up to the jump would start abruptly on the cleared path's silence.
    const bool fadeIn = t.heard && t.quiet < fadeLength;
    clearPath (true, position);
    t.locked = true;
    t.heard = false;
    t.sinceRelock = 0;
    t.fadeInDone = fadeIn ? 0 : fadeLength;
    ++t.numRelocks;
}

void VTTrisepAudioProcessor::captureTail() noexcept
{
    // What the path would put out next from the audio it holds, faded out, is played over the
    // first samples after the re-lock, on top of whatever earlier tail is still running.
    auto& t = timeline;
    const int n = fadeLength;
    for (size_t c = 0; c < tails.size(); ++c)
    {
        float* x = inputScratch.data();
        float* y = wetScratch.data();
        std::fill_n (x, n, 0.0f);
        renderPath (c, x, y, n, false);
        const auto& separator = *trisepProcessors[c];
        const float* parts[] = {y, separator.getSinesData(), separator.getTransientsData(),
                                separator.getNoiseData()};
        for (int part = 0; part < 1 + numStemOutputs; ++part)
        {
            float* tail = tails[c].data() + part * n;
            const bool silenced = part > 0 && stemMuted[(size_t)part - 1];
            for (int k = 0; k < n; ++k)
            {
                const float pending = t.tailDone + k < n ? tail[t.tailDone + k] : 0.0f;
                tail[k] = silenced ? 0.0f : (parts[part][k] + pending) * fadeOut[(size_t)k];
            }
        }
    }
    t.tailDone = 0;
}

int VTTrisepAudioProcessor::findSound (const juce::AudioBuffer<float>& buffer, int numChannels,
                                       int numSamples) noexcept
{
    // Exact zeros only: anything else (a NaN too) leaves audio in the path.
    int sound = 0; // the input's samples up to its last one that is not a zero, on any channel
    for (int c = 0; c < numChannels; ++c)
    {
        const float* s = buffer.getReadPointer (c);
        int k = numSamples;
        while (k > sound && s[k - 1] == 0.0f)
            --k;
        sound = std::max (sound, k);
    }
    return sound;
}

void VTTrisepAudioProcessor::noteInput (int sound, int numSamples) noexcept
{
    if (sound > 0)
    {
        timeline.heard = true;
        timeline.quiet = numSamples - sound;
    }
    else
        timeline.quiet += numSamples;
}

void VTTrisepAudioProcessor::rebuild (int numChannels, double sampleRate)
{
    ++numBuilds;
    trisepProcessors.clear();
    sinesDisplayOverlaps.clear();
    sinesDisplayBufs.clear();
    noiseDisplayOverlaps.clear();
    noiseDisplayBufs.clear();
    outDisplayOverlaps.clear();
    outDisplayBufs.clear();
    outGainSmoothers.clear();
    inputCrossovers.clear();
    wetCrossovers.clear();
    wetGainSmoothers.clear();
    dryDelays.clear();
    bypassDelays.clear();

    const auto addAnalyser = [this] (auto& overlaps, auto& bufs)
    {
        bufs.push_back (std::make_unique<BufProcessor>());
        overlaps.push_back (std::make_unique<OverlapAdd> (bufferSize));
        overlaps.back()->addProcessor (bufs.back().get());
    };

    for (int c = 0; c < numChannels; ++c)
    {
        auto separator = std::make_unique<TrisepProcessor>();
        separator->setSinesGain (1.0f);
        separator->setTransientsGain (1.0f);
        separator->setNoiseGain (1.0f);
        separator->setSinesMuted (false);
        separator->setTransientsMuted (false);
        separator->setNoiseMuted (false);
        separator->reset (sampleRate);
        trisepProcessors.push_back (std::move (separator));
    }

    // The display shows channel 0 only, so only channel 0 gets analysers.
    if (numChannels > 0)
    {
        addAnalyser (sinesDisplayOverlaps, sinesDisplayBufs);
        addAnalyser (noiseDisplayOverlaps, noiseDisplayBufs);
        addAnalyser (outDisplayOverlaps, outDisplayBufs);
    }

    const std::vector<float> cuts{minWetFreqHz};
    for (auto* list : {&inputCrossovers, &wetCrossovers})
        for (int c = 0; c < numChannels; ++c)
            list->push_back (
                std::make_unique<CrossoverSplitterNBands> (2, cuts, (float)sampleRate));

    setWetFreq (live.wetFreq.read());

    for (auto* list : {&dryDelays, &bypassDelays})
        for (int c = 0; c < numChannels; ++c)
            list->emplace_back ((float)bufferSize);

    for (auto* list : {&outGainSmoothers, &wetGainSmoothers})
        for (int c = 0; c < numChannels; ++c)
            list->push_back (
                std::make_unique<ParamSmoother> (1.0f, (float)sampleRate, gainSmoothTimeMs));
}

void VTTrisepAudioProcessor::setWetFreq (float freqHz) noexcept
{
    if (!(freqHz >= minWetFreqHz))
        return;
    for (auto* list : {&inputCrossovers, &wetCrossovers})
        for (auto& c : *list)
            c->setCutoffFreq (freqHz);
}

void VTTrisepAudioProcessor::applySeparatorParameters() noexcept
{
    const float gS = dbToAmp (live.gain[sines].read());
    const float gT = dbToAmp (live.gain[transients].read());
    const float gN = dbToAmp (live.gain[noise].read());

    std::array<bool, 3> solo{}, mute{};
    for (size_t i = 0; i < 3; ++i)
    {
        solo[i] = live.solo[i].read();
        mute[i] = live.mute[i].read();
    }
    const auto effective = computeEffectiveMutes (solo, mute);
    // VT_Trisep's separators mute what the main output leaves out. The Stems variant's stems
    // follow the mute switches alone, so its separators mute only what neither output plays; the
    // main output's sum then leaves out what solo silences, and a stem whose solo overrides its
    // mute in the main output is silenced on its own output.
    auto muted = effective;
    for (size_t i = 0; i < 3; ++i)
    {
        if (variant == Variant::stems)
            muted[i] = effective[i] && mute[i];
        soloedOut[i] = effective[i] && !muted[i];
        stemMuted[i] = mute[i] && !muted[i];
    }

    for (auto& p : trisepProcessors)
    {
        p->setSinesGain (gS);
        p->setTransientsGain (gT);
        p->setNoiseGain (gN);
        p->setSinesMuted (muted[sines]);
        p->setTransientsMuted (muted[transients]);
        p->setNoiseMuted (muted[noise]);
    }
}

void VTTrisepAudioProcessor::applyBlockParameters() noexcept
{
    applySeparatorParameters();
    const float gOut = dbToAmp (live.outGain.read());
    const float gWet = dbToAmp (live.wetGain.read());

    wetFreqSmoother->setTargetValue (live.wetFreq.read());
    if (!(std::abs (wetFreqSmoother->getCurrentValue() - wetFreqSmoother->getTargetValue()) <
          wetFreqSettledHz))
        setWetFreq (wetFreqSmoother->process());

    for (auto& s : wetGainSmoothers)
        s->setTargetValue (gWet);
    for (auto& s : outGainSmoothers)
        s->setTargetValue (gOut);
}

void VTTrisepAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void VTTrisepAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer,
                                                   juce::MidiBuffer&)
{
    process (buffer, true);
}

void VTTrisepAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numBufferChannels = buffer.getNumChannels();
    const int numChannels =
        juce::jmin (numBufferChannels, getTotalNumInputChannels(), (int)trisepProcessors.size());

    if (!prepared)
    {
        buffer.clear();
        return;
    }

    // Output-only channels, and any the signal path was not built for, carry no input.
    for (int c = numChannels; c < numBufferChannels; ++c)
        buffer.clear (c, 0, numSamples);

    if (numSamples <= 0)
        return;

    const int sound = findSound (buffer, numChannels, numSamples);
    followTimeline (numSamples, sound > 0);
    noteInput (sound, numSamples);
    applyBlockParameters();

    for (int c = 0; c < numChannels; ++c)
    {
        StemPointers stems{};
        for (size_t b = 0; b < stems.size(); ++b)
        {
            const int index = c < 2 ? stemChannels[b][(size_t)c] : -1;
            stems[b] =
                index >= 0 && index < numBufferChannels ? buffer.getWritePointer (index) : nullptr;
        }
        processChannel (c, buffer.getWritePointer (c), stems, numSamples, bypassed);
    }

    timeline.tailDone =
        std::min (fadeLength, timeline.tailDone + std::min (numSamples, fadeLength));
    timeline.fadeInDone =
        std::min (fadeLength, timeline.fadeInDone + std::min (numSamples, fadeLength));

    if (!bypassed && numChannels > 0)
        publishSpectra();
}

void VTTrisepAudioProcessor::processChannel (int channel, float* samples, const StemPointers& stems,
                                             int numSamples, bool bypassed) noexcept
{
    for (int start = 0; start < numSamples; start += maxChunkSamples)
    {
        StemPointers chunkStems{};
        for (size_t b = 0; b < stems.size(); ++b)
            chunkStems[b] = stems[b] != nullptr ? stems[b] + start : nullptr;
        processChunk (channel, samples + start, chunkStems,
                      juce::jmin (maxChunkSamples, numSamples - start), start, bypassed);
    }
}

void VTTrisepAudioProcessor::remixWithoutSoloedOut (const TrisepProcessor& separator, float* y,
                                                    int n) const noexcept
{
    // The same sum, in the same order, as the separator's own with those components muted, so
    // that the main output stays VT_Trisep's bit for bit.
    const float* s = separator.getSinesData();
    const float* t = separator.getTransientsData();
    const float* z = separator.getNoiseData();
    const bool outS = soloedOut[sines], outT = soloedOut[transients], outN = soloedOut[noise];
    for (int k = 0; k < n; ++k)
        y[k] = (outS ? 0.0f : s[k]) + (outT ? 0.0f : t[k]) + (outN ? 0.0f : z[k]);
}

void VTTrisepAudioProcessor::renderPath (size_t c, float* x, float* y, int n,
                                         bool toDisplay) noexcept
{
    auto& separator = *trisepProcessors[c];
    separator.process (x, y, n);
    if (soloedOut[sines] || soloedOut[transients] || soloedOut[noise])
        remixWithoutSoloedOut (separator, y, n);

    float* inputBands[] = {inputLow.data(), inputHigh.data()};
    float* wetBands[] = {wetLow.data(), wetHigh.data()};
    inputCrossovers[c]->split (x, n, inputBands);
    wetCrossovers[c]->split (y, n, wetBands);

    float* xLow = inputLow.data();
    dryDelays[c].process (xLow, n);

    const float* yHigh = wetHigh.data();
    auto& wetGain = *wetGainSmoothers[c];
    for (int k = 0; k < n; ++k)
        y[k] = yHigh[k] * wetGain.process() + xLow[k];

    if (c == 0 && toDisplay)
    {
        sinesDisplayOverlaps[0]->feed (separator.getSinesData(), n);
        noiseDisplayOverlaps[0]->feed (separator.getNoiseData(), n);
        outDisplayOverlaps[0]->feed (y, n);
    }

    auto& outGain = *outGainSmoothers[c];
    for (int k = 0; k < n; ++k)
        y[k] *= outGain.process();
}

void VTTrisepAudioProcessor::processChunk (int channel, float* samples, const StemPointers& stems,
                                           int n, int offset, bool bypassed) noexcept
{
    const auto c = (size_t)channel;
    float* x = inputScratch.data();
    float* dry = bypassScratch.data();
    float* y = wetScratch.data();

    // A NaN or infinity from upstream would stay in the filters' and engines' state for ever.
    for (int k = 0; k < n; ++k)
        x[k] = std::isfinite (samples[k]) ? samples[k] : 0.0f;

    // The bypass line always runs, so that engaging bypass continues the recent input.
    std::copy (x, x + n, dry);
    bypassDelays[c].process (dry, n);

    // After a re-lock in the middle of the audio, the path takes the input up from silence.
    for (int k = 0, i = timeline.fadeInDone + offset; k < n && i < fadeLength; ++k, ++i)
        x[k] *= 1.0f - fadeOut[(size_t)i];

    renderPath (c, x, y, n, !bypassed);

    // The stems leave before the wet-limit crossover and the wet and output gains. In bypass, and
    // when muted, they stay silent (the caller cleared them); bypass so that a mix of all outputs
    // does not play the input twice. The tail of a re-lock plays over the first samples after it.
    if (!bypassed)
    {
        const auto& separator = *trisepProcessors[c];
        const float* components[] = {separator.getSinesData(), separator.getTransientsData(),
                                     separator.getNoiseData()};
        for (size_t b = 0; b < stems.size(); ++b)
            if (stems[b] != nullptr && !stemMuted[b])
                std::copy_n (components[b], n, stems[b]);

        const float* tail = tails[c].data();
        for (int k = 0, i = timeline.tailDone + offset; k < n && i < fadeLength; ++k, ++i)
        {
            y[k] += tail[i];
            for (size_t b = 0; b < stems.size(); ++b)
                if (stems[b] != nullptr)
                    stems[b][k] += tail[(b + 1) * (size_t)fadeLength + (size_t)i];
        }
    }

    std::copy (bypassed ? dry : y, (bypassed ? dry : y) + n, samples);
}

void VTTrisepAudioProcessor::publishSpectra() noexcept
{
    // The audio thread never waits for the message thread: while getSpectra holds the lock this
    // block's spectra are dropped, and the next block publishes fresher ones anyway.
    const std::unique_lock<std::mutex> lock (spectraMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    copySpectrum (noiseDisplayBufs[0]->getMagnitudes(), noiseSpectrum);
    copySpectrum (sinesDisplayBufs[0]->getMagnitudes(), sinesSpectrum);
    copySpectrum (outDisplayBufs[0]->getMagnitudes(), outSpectrum);
    spectraAvailable.store (true);
}

bool VTTrisepAudioProcessor::getSpectra (std::vector<float>& noise, std::vector<float>& sines,
                                         std::vector<float>& out)
{
    if (!spectraAvailable.load())
        return false;

    std::unique_lock<std::mutex> lock (spectraMutex);
    // Room is made with the lock released, so that no allocation (which may take a lock of its
    // own or be preempted) ever happens while the audio thread could find the lock held. A new
    // rate may grow the spectra in between: then the room is made again.
    for (;;)
    {
        const size_t needed =
            std::max ({noiseSpectrum.size(), sinesSpectrum.size(), outSpectrum.size()});
        if (noise.capacity() >= needed && sines.capacity() >= needed && out.capacity() >= needed)
            break;
        lock.unlock();
        for (auto* v : {&noise, &sines, &out})
            v->reserve (needed);
        lock.lock();
    }
    copySpectrum (noiseSpectrum, noise);
    copySpectrum (sinesSpectrum, sines);
    copySpectrum (outSpectrum, out);
    spectraAvailable.store (false);
    return true;
}

void VTTrisepAudioProcessor::setOnSampleRateChanged (SampleRateCallback callback)
{
    const juce::ScopedLock lock (callbackLock);
    onSampleRateChanged = std::move (callback);
}

void VTTrisepAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeSavedState (parameters, destData);
}

void VTTrisepAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readSavedState (parameters, data, sizeInBytes);
}
} // namespace trisep
