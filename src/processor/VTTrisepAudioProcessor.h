#pragma once

#include "dsp/Delay.h"
#include "dsp/ParamSmoother.h"
#include "dsp/SampleRates.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace trisep
{
class TrisepProcessor;
class OverlapAdd;
class BufProcessor;
class CrossoverSplitterNBands;

/** The plug-in's audio processor: splits every channel into sines, transients and noise, remixes
    them above the wet limit frequency and publishes channel 0's spectra for the display.

    The host's timeline: while the play head gives a position in samples, the analysis frames of
    both separation stages start on multiples of their hops counted from the timeline's zero, so
    that two runs fed the same audio at the same positions compute the same output whatever ran
    before. The host's position is taken as that of the block's output once delay-compensated:
    its input lies a latency later on the timeline, as a host that compensates the latency
    feeds it. A position that moves on with the samples counts as rolling even while the
    transport is stopped (a host pre-rolling the latency before it rolls); a host that holds
    its position while audio flows places the audio that starts after silence at the held
    position.
    A jump of the rolling position (transport start, locate, loop) re-locks: the signal path is
    cleared to its state after silence and takes up the frames at the new position, the output
    held until then fading out over a few milliseconds and, when audio ran right up to the
    jump, the new input fading in. Without a position (no play head, a stopped transport whose
    position jumps) the frames run on from wherever they stand. An LV2 host sends the position
    when it changes only: blocks without news continue the last report.

    Threads: the host calls prepareToPlay, processBlock and processBlockBypassed one at a time;
    the state calls come from the host's state thread; the editor uses getSpectra and
    setOnSampleRateChanged on the message thread. This class builds no editor: the plug-in target
    adds one.
*/
class VTTrisepAudioProcessor : public juce::AudioProcessor
{
public:
    /** Callback told about a new sample rate (Hz) and the display's number of bins. */
    using SampleRateCallback = std::function<void (double sampleRate, int numBins)>;

    /** Which plug-in this processor is: VT_Trisep, or the Stems variant, whose three auxiliary
        outputs ("Sines", "Transients", "Noise") carry the components at full band. */
    enum class Variant
    {
        trisep,
        stems
    };

    /** Creates the parameters only; the signal path is built by the first prepareToPlay. */
    explicit VTTrisepAudioProcessor (Variant variant = Variant::trisep);
    ~VTTrisepAudioProcessor() override;

    /** Builds (first call, or a new input channel count) or re-initialises the signal path for
        sampleRate, clears its delay lines and reports the latency. A sample rate that is not
        finite or lies outside [minSampleRateHz, maxSampleRateHz] is ignored and the processor
       outputs silence until a valid call. The block size is only a hint: any block length works. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    /** Keeps everything: the next prepareToPlay re-initialises. */
    void releaseResources() override {}

    /** Clears all audio held in the signal path (separators, filters, delay lines, display
        analysers) and starts the smoothers at the parameters' values, as prepareToPlay does,
        but at the same rate and without allocating: a host may call it on the audio thread,
        between blocks. Afterwards the path stands as if it had processed silence, so the output
        is complete from the next block's first sample, and the next playing position re-locks
        the frames to the timeline. */
    void reset() override;

    /** Mono in/mono out and stereo in/stereo out only. The Stems variant's auxiliary outputs each
        have the main output's channel set, or are disabled. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    /** Audio thread. Any block length; no allocation, no logging, never waits for a lock.
        Non-finite input samples are processed as 0. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** Audio thread. Outputs the input delayed by the latency while the normal path keeps running
        on the input, so that leaving bypass continues without stale audio. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** No editor here; the plug-in target's subclass supplies one. */
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    /** Fixed answers: an audio effect without MIDI or tail. Any thread. */
    const juce::String getName() const override
    {
        return variant == Variant::stems ? "VT_Trisep Stems" : "VT_Trisep";
    }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    /** One program, number 0, which is whatever the controls are set to: selecting and renaming
        change nothing. It has a name because hosts list it, and some show a nameless one as a
        blank entry (the VST3 SDK's validator fails such a program). */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override
    {
        return index == 0 ? juce::String ("Default") : juce::String();
    }
    void changeProgramName (int, const juce::String&) override {}

    /** Appends the parameter tree (version 704) to destData. Host state thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores a state of versions 701 to 704; anything else is ignored. Host state thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Moves the cut of every crossover to freqHz; below 20 Hz or NaN it does nothing. Called
        from prepareToPlay and the audio thread. */
    void setWetFreq (float freqHz) noexcept;

    /** Copies the latest noise, sines and output magnitude spectra of channel 0 and returns true
        when they are new since the last call; otherwise leaves the vectors alone and returns false.
        The vectors are given room outside the lock, so the lock is held only for copies that do
        not allocate; vectors kept from one call to the next never allocate again. Message
        thread. */
    bool getSpectra (std::vector<float>& noise, std::vector<float>& sines, std::vector<float>& out);

    /** Sets (or clears, with an empty function) the callback that prepareToPlay calls when the
        sample rate changes. Message thread; waits while a call is running. */
    void setOnSampleRateChanged (SampleRateCallback callback);

    /** Sample rate of the last valid prepareToPlay in Hz, or -1 before the first. Any thread. */
    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }

    /** Analysis frame size of the display spectra at sampleRate (Hz): 2048 at 44.1 and 48 kHz. */
    static int analysisFrameSize (double sampleRate) noexcept;

    /** True for the sample rates (Hz) the signal path supports. */
    static bool isSupportedSampleRate (double sampleRate) noexcept;

    /** Number of channels whose signal path is built. */
    int getNumPreparedChannels() const noexcept { return (int)trisepProcessors.size(); }

    /** Frame size of the display analysers since the last prepareToPlay (0 before). */
    int getAnalysisFrameSize() const noexcept { return bufferSize; }

    /** How many times prepareToPlay has built the per-channel objects. Diagnostics. */
    int getNumBuilds() const noexcept { return numBuilds; }

    /** True while the frames follow the host's timeline (see the class note). Audio thread. */
    bool isLockedToTimeline() const noexcept { return timeline.locked; }

    /** How many times the frames have been re-locked to the host's timeline since the last
        prepare or reset. Diagnostics; audio thread. */
    int getNumRelocks() const noexcept { return timeline.numRelocks; }

    /** The smoothed wet limit frequency the crossovers use now, in Hz. Audio thread. */
    float getSmoothedWetFreq() const noexcept { return wetFreqSmoother->getCurrentValue(); }

    /** True for the Stems variant. Any thread. */
    bool hasStemOutputs() const noexcept { return variant == Variant::stems; }

    /** Number of auxiliary output buses of the Stems variant, one per component. */
    static constexpr int numStemOutputs = 3;

    /** The twelve parameters; the editor attaches its controls to them by ID. */
    juce::AudioProcessorValueTreeState parameters;

private:
    /** Longest run of samples processed in one go; longer host blocks are cut into such runs,
        so the scratch buffers never grow on the audio thread. */
    static constexpr int maxChunkSamples = 4096;

    /** A live float parameter as the signal path reads it: a non-finite value (a host may send
        NaN) keeps the last finite one, so one bad automation value cannot poison the smoothers
        for ever. Read only by prepareToPlay and the process calls, which never overlap. */
    struct LiveFloat
    {
        std::atomic<float>* value = nullptr;
        float lastFinite = 0.0f;

        float read() noexcept
        {
            const float v = value->load();
            if (std::isfinite (v))
                lastFinite = v;
            return lastFinite;
        }
    };

    /** A live switch (solo or mute) as the signal path reads it: on above 0.5; a NaN from the
        host keeps the last state, as LiveFloat does. Same threads as LiveFloat. */
    struct LiveSwitch
    {
        std::atomic<float>* value = nullptr;
        bool lastOn = false;

        bool read() noexcept
        {
            const float v = value->load();
            if (!std::isnan (v))
                lastOn = v > 0.5f;
            return lastOn;
        }
    };

    struct LiveParameters
    {
        LiveFloat gain[3];
        LiveFloat outGain;
        LiveFloat wetFreq;
        LiveFloat wetGain;
        LiveSwitch solo[3];
        LiveSwitch mute[3];
    };

    /** What the play head says about a block. */
    struct HostPosition
    {
        enum class Kind
        {
            none,    // no play head, or no time in samples
            noNews,  // a play head without news this block (LV2 sends changes only)
            stopped, // the transport stands at `samples`
            playing  // the transport rolls and this block starts at `samples`
        };
        Kind kind = Kind::none;
        juce::int64 samples = 0;
    };

    /** Where the frames stand against the host's timeline; audio thread only. Positions here
        are the input's: the host's plus the latency. */
    struct TimelineState
    {
        bool locked = false;
        // The host's last report and where it ran on to, for blocks without news and to tell
        // a position that stands or moves on.
        HostPosition last;
        juce::int64 lastEnd = 0;
        // The previous block rolled on at a moving position.
        bool rolling = false;
        // The input position of the next sample is known (`expected`); `contiguous` samples
        // since the host's position last jumped.
        bool tracking = false;
        juce::int64 expected = 0;
        juce::int64 contiguous = 0;
        juce::int64 sinceRelock = 0;
        // Any input other than exact zeros since the path was last cleared, and how many exact
        // zeros ended the input so far.
        bool heard = false;
        juce::int64 quiet = 0;
        int numRelocks = 0;
        // The cross-fade of a re-lock: samples of it done (fadeLength: none running).
        int tailDone = 0;
        int fadeInDone = 0;
    };

    static BusesProperties busesFor (Variant variant);
    void rebuild (int numChannels, double sampleRate);
    void resetSignalPath() noexcept;
    void clearPath (bool atPosition, juce::int64 position) noexcept;
    HostPosition readPosition() const noexcept;
    void followTimeline (int numSamples, bool sound) noexcept;
    void relock (juce::int64 position) noexcept;
    void captureTail() noexcept;
    static int findSound (const juce::AudioBuffer<float>& buffer, int numChannels,
                          int numSamples) noexcept;
    void noteInput (int sound, int numSamples) noexcept;
    void applySeparatorParameters() noexcept;
    void applyBlockParameters() noexcept;
    /** Per channel, where the Stems variant writes each component (null: nowhere). */
    using StemPointers = std::array<float*, numStemOutputs>;

    void processChannel (int channel, float* samples, const StemPointers& stems, int numSamples,
                         bool bypassed) noexcept;
    void processChunk (int channel, float* samples, const StemPointers& stems, int numSamples,
                       int offset, bool bypassed) noexcept;
    void renderPath (size_t channel, float* x, float* y, int n, bool toDisplay) noexcept;
    void remixWithoutSoloedOut (const TrisepProcessor& separator, float* y, int n) const noexcept;
    void publishSpectra() noexcept;
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    const Variant variant;
    LiveParameters live{};
    // Stems variant: the auxiliary outputs ignore solo, so the separators keep every component
    // that either output plays. Marked here: the components that solo leaves out of the main
    // output, and those muted on their own output while a solo keeps them in the main output.
    std::array<bool, 3> soloedOut{};
    std::array<bool, 3> stemMuted{};
    // Stems variant: the process buffer's channel of each component output and channel, or -1
    // where that bus is disabled. Set by prepareToPlay from the layout.
    std::array<std::array<int, 2>, numStemOutputs> stemChannels{};

    std::vector<std::unique_ptr<TrisepProcessor>> trisepProcessors;
    std::vector<std::unique_ptr<OverlapAdd>> sinesDisplayOverlaps;
    std::vector<std::unique_ptr<BufProcessor>> sinesDisplayBufs;
    std::vector<std::unique_ptr<OverlapAdd>> noiseDisplayOverlaps;
    std::vector<std::unique_ptr<BufProcessor>> noiseDisplayBufs;
    std::vector<std::unique_ptr<OverlapAdd>> outDisplayOverlaps;
    std::vector<std::unique_ptr<BufProcessor>> outDisplayBufs;
    std::vector<std::unique_ptr<ParamSmoother>> outGainSmoothers;
    std::vector<std::unique_ptr<CrossoverSplitterNBands>> inputCrossovers;
    std::vector<std::unique_ptr<CrossoverSplitterNBands>> wetCrossovers;
    std::unique_ptr<ParamSmoother> wetFreqSmoother;
    std::vector<std::unique_ptr<ParamSmoother>> wetGainSmoothers;
    std::vector<Delay> dryDelays;
    std::vector<Delay> bypassDelays;

    TimelineState timeline;
    // The re-lock's cross-fade: its length, its fade-out (the fade-in is its complement), and
    // per channel the faded tail of the output held at the re-lock (main output, then each stem).
    int fadeLength = 0;
    std::vector<float> fadeOut;
    std::vector<std::vector<float>> tails;

    std::atomic<double> currentSampleRate{-1.0};
    int bufferSize = 0;
    int numBuilds = 0;
    // False before the first valid prepareToPlay and after an invalid one: blocks are silenced.
    bool prepared = false;

    // Held while the callback is assigned and while prepareToPlay calls it, so the two never
    // overlap. Recursive, in case a handler running on the calling thread re-assigns it.
    juce::CriticalSection callbackLock;
    SampleRateCallback onSampleRateChanged;

    // Per-chunk scratch, sized once in prepareToPlay.
    std::vector<float> inputScratch, bypassScratch, wetScratch;
    std::vector<float> inputLow, inputHigh, wetLow, wetHigh;

protected:
    // The display hand-off. The audio thread only tries the lock and skips its publish when the
    // message thread holds it; the message thread holds it only for copies that do not
    // allocate. Visible to subclasses so that a test can hold the lock as the message thread
    // does.
    std::vector<float> noiseSpectrum;
    std::vector<float> sinesSpectrum;
    std::vector<float> outSpectrum;
    std::mutex spectraMutex;
    std::atomic<bool> spectraAvailable{false};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTTrisepAudioProcessor)
};
} // namespace trisep
