/*
 * Builds the plug-in window: six knobs and six solo and mute toggles attached to the processor's
 * parameter tree, a spectrum display, the name image, a help button that opens the manual, and the
 * version text. The knob table from knobSetups drives construction, lookup by parameter ID and
 * layout, so its order must match the knob arrays in getKnob and resized. A 33 ms timer shows
 * pending toggle automation and passes new spectra to the spectrum drawer. Sample-rate changes
 * reported from the host's thread are posted to the message thread through a pointer that goes
 * null once the editor is deleted. The window size is fixed.
 */
#include "editor/VTTrisepAudioProcessorEditor.h"

#include "BinaryData.h"
#include "TrisepVersion.h"
#include "editor/FontRegistry.h"

#include "processor/VTTrisepAudioProcessor.h"

namespace trisep
{

// One row of the knob table: which parameter, how its value text looks, how the slider maps, and
// where it sits.
struct VTTrisepAudioProcessorEditor::KnobSetup
{
    const char* parameterID;
    const char* suffix;
    KnobSize size;
    double displayInterval;
    // 1.0 leaves the slider's own skew untouched; setUpKnob applies only other values.
    double skewPower;
    const char* tooltip;
    // Window coordinates applied in resized; the large knobs are 117 px tall, the small ones 81.
    juce::Rectangle<int> bounds;
};

namespace
{
constexpr auto large = KnobSize::large;
constexpr auto small = KnobSize::small;

// Value-text steps, skews, tooltips and bounds of the six knobs. Ranges and reset values are the
// parameters' own (floatParameterSpecs).
const std::array<VTTrisepAudioProcessorEditor::KnobSetup, 6>& knobSetups()
{
    // Built on the first call and kept for the program's life, so the references handed out stay
    // valid. The order matters: index i pairs with the i-th member in the knob arrays of getKnob
    // and resized, and the constructor picks entries 0 to 3 and 4 to 5 by number.
    static const std::array<VTTrisepAudioProcessorEditor::KnobSetup, 6> setups{{
        {"sinesMix", "dB", large, 0.1, 1.0, "Sines - Mix sines", {48, 230, 72, 117}},
        {"transientsMix",
         "dB",
         large,
         0.1,
         1.0,
         "Transients - Mix transients",
         {196, 230, 72, 117}},
        {"noiseMix", "dB", large, 0.1, 1.0, "Noise - Mix noise", {342, 230, 72, 117}},
        {"outGain", "dB", small, 0.1, 1.0, "Out Gain - Output gain", {342, 406, 72, 81}},
        {"wetFreq",
         "Hz",
         small,
         1.0,
         0.25,
         "Wet Limit Frequency - Signal is untouched before",
         {49, 406, 72, 81}},
        {"wetGain",
         "dB",
         small,
         0.1,
         1.0,
         "Wet Gain - Gain applied to wet signal",
         {196, 406, 72, 81}},
    }};
    return setups;
}

// Builds a box from the embedded unchecked and checked images; the constructor calls it once for
// each solo member.
BitmapCheckBox makeSoloBox()
{
    return BitmapCheckBox (BinaryData::solo_unchecked_png,
                           (size_t)BinaryData::solo_unchecked_pngSize, BinaryData::solo_checked_png,
                           (size_t)BinaryData::solo_checked_pngSize);
}

BitmapCheckBox makeMuteBox()
{
    return BitmapCheckBox (BinaryData::mute_unchecked_png,
                           (size_t)BinaryData::mute_unchecked_pngSize, BinaryData::mute_checked_png,
                           (size_t)BinaryData::mute_checked_pngSize);
}
} // namespace

VTTrisepAudioProcessorEditor::VTTrisepAudioProcessorEditor (VTTrisepAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p), soloSines (makeSoloBox()),
      muteSines (makeMuteBox()), soloTransients (makeSoloBox()), muteTransients (makeMuteBox()),
      soloNoise (makeSoloBox()), muteNoise (makeMuteBox())
{
    // The look-and-feel becomes the process-wide default, so every component created afterwards
    // uses it; the destructor clears that default before the unique_ptr frees the object.
    lookAndFeel = std::make_unique<CustomLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    // ImageCache keeps decoded images, so opening the window again can reuse the background
    // instead of decoding it anew.
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::background_png,
                                                       BinaryData::background_pngSize);

    const auto& setups = knobSetups();
    setUpKnob (sinesMix, setups[0]);
    setUpKnob (transientsMix, setups[1]);
    setUpKnob (noiseMix, setups[2]);
    setUpKnob (outGain, setups[3]);

    setUpToggle (soloSines, soloSinesAttachment, "soloSines", "Solo sines");
    setUpToggle (muteSines, muteSinesAttachment, "muteSines", "Mute sines");
    setUpToggle (soloTransients, soloTransientsAttachment, "soloTransients", "Solo transients");
    setUpToggle (muteTransients, muteTransientsAttachment, "muteTransients", "Mute transients");
    setUpToggle (soloNoise, soloNoiseAttachment, "soloNoise", "Solo noise");
    setUpToggle (muteNoise, muteNoiseAttachment, "muteNoise", "Mute noise");

    setUpKnob (wetFreq, setups[4]);
    setUpKnob (wetGain, setups[5]);

    // Tooltips appear after the pointer has rested 500 ms over any child of this window.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 500);

    plugNameComponent = std::make_unique<PlugNameComponent>();
    addAndMakeVisible (*plugNameComponent);

    manualOpener = std::make_unique<ManualOpener>();
    helpButton = std::make_unique<HelpButton>();
    helpButton->setTooltip ("Help - Display Help");
    // Each click writes a new copy and starts a new viewer; a failure shows the opener's default
    // alert.
    helpButton->onClick = [this] { manualOpener->open(); };
    addAndMakeVisible (*helpButton);

    spectrumComponent = std::make_unique<SpectrumComponentGL>();
    addAndMakeVisible (*spectrumComponent);

    spectrumView = std::make_unique<SpectrumViewNVG>();
    // Starts at 44.1 kHz with 2048 until told otherwise; the reset below or a later rate change
    // replaces these values.
    spectrum = std::make_unique<TrisepSpectrum> (*spectrumView, 44100.0f, 2048);

    // The processor reports a rate only when it changes: an editor opened after preparation
    // takes the current rate itself, so that the frequency axis is right from the start.
    const double currentRate = audioProcessor.getCurrentSampleRate();
    // A real FFT of N samples has N / 2 + 1 bins: a 2048-sample frame gives 1025.
    if (currentRate > 0.0)
        spectrum->reset (VTTrisepAudioProcessor::analysisFrameSize (currentRate) / 2 + 1,
                         (float)currentRate);

    spectrumComponent->setView (spectrumView.get());

    // resized forces this size back whenever a host asks for another one.
    setSize (windowWidth, windowHeight);

    // From here on the callback may run on the host's thread at any time; onSampleRateChanged only
    // posts.
    audioProcessor.setOnSampleRateChanged ([this] (double sampleRate, int numBins)
                                           { onSampleRateChanged (sampleRate, numBins); });
    // About 30 updates per second, for the toggle display and the spectrum curves.
    startTimer (33);
}

VTTrisepAudioProcessorEditor::~VTTrisepAudioProcessorEditor()
{
    // Waits for a running call, so no new post can start after this line.
    audioProcessor.setOnSampleRateChanged ({});
    // After this no timerCallback touches the spectrum or the attachments while the members are
    // destroyed.
    stopTimer();
    // Clears the global default so that no component outside this editor keeps a pointer to the
    // look-and-feel freed with it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The members then go in reverse declaration order: the spectrum component first, each
    // toggle's attachment before its toggle, the look-and-feel last.
}

void VTTrisepAudioProcessorEditor::setUpKnob (Knob& knob, const KnobSetup& setup)
{
    // The attachment is created after the slider is set up below, and the knob keeps both the
    // slider and its attachment.
    knob.slider = std::make_unique<RotarySliderWithValue> (setup.suffix, setup.size);
    auto& s = *knob.slider;
    // The value text is written before the attachment replaces the range with the parameter's.
    // Stepping in the text's own interval until then keeps a 0 dB default exactly 0: snapped to
    // the parameter's step (0.01f, a little under 0.01) it would lie just below and read "-0.0".
    const auto& parameter = floatParameterSpec (setup.parameterID);
    s.slider.setRange (parameter.minValue, parameter.maxValue, setup.displayInterval);
    s.displayInterval = setup.displayInterval;
    s.updateValueLabel();
    // A double-click on the knob, or anywhere on its composite, sets the parameter's default.
    s.slider.doubleClickValue = parameter.defaultValue;
    // In the table only wetFreq differs from 1.0 (0.25); every other knob keeps the slider's own
    // skewPower.
    if (setup.skewPower != 1.0)
        s.slider.skewPower = setup.skewPower;
    s.setTooltip (setup.tooltip);
    // From here on the parameter drives the value and, as noted above, the range: host changes
    // move the knob, and drags write the parameter.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.parameters, setup.parameterID, s.slider);
    addAndMakeVisible (s);
}

void VTTrisepAudioProcessorEditor::setUpToggle (
    BitmapCheckBox& box, std::unique_ptr<BitmapCheckBoxAttachment>& attachment,
    const char* parameterID, const char* tooltip)
{
    box.setTooltip (tooltip);
    // The attachment is created after its box and, as the destructor note says, destroyed before
    // it.
    attachment =
        std::make_unique<BitmapCheckBoxAttachment> (audioProcessor.parameters, parameterID, box);
    addAndMakeVisible (box);
}

// Same order as the members; timerCallback walks this list, and each entry is non-null once the
// constructor has run.
std::vector<BitmapCheckBoxAttachment*> VTTrisepAudioProcessorEditor::toggleAttachments() const
{
    return {soloSinesAttachment.get(),      muteSinesAttachment.get(),
            soloTransientsAttachment.get(), muteTransientsAttachment.get(),
            soloNoiseAttachment.get(),      muteNoiseAttachment.get()};
}

// Finds the knob through its table index; returns nullptr for an unknown ID. The knobs array must
// list the members in table order.
RotarySliderWithValue* VTTrisepAudioProcessorEditor::getKnob (const juce::String& id) const
{
    const Knob* knobs[] = {&sinesMix, &transientsMix, &noiseMix, &outGain, &wetFreq, &wetGain};
    const auto& setups = knobSetups();
    for (size_t i = 0; i < setups.size(); ++i)
        if (id == setups[i].parameterID)
            return knobs[i]->slider.get();
    return nullptr;
}

// Returns nullptr for any ID other than the six solo and mute names.
BitmapCheckBox* VTTrisepAudioProcessorEditor::getToggle (const juce::String& id)
{
    const std::pair<const char*, BitmapCheckBox*> toggles[] = {
        {"soloSines", &soloSines},           {"muteSines", &muteSines},
        {"soloTransients", &soloTransients}, {"muteTransients", &muteTransients},
        {"soloNoise", &soloNoise},           {"muteNoise", &muteNoise},
    };
    for (const auto& [name, box] : toggles)
        if (id == name)
            return box;
    return nullptr;
}

void VTTrisepAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Opaque black first, so that areas the background image does not cover still get drawn.
    g.fillAll (juce::Colour (0xff000000));
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    juce::AttributedString text;
    text.append (versionString, FontRegistry::getInstance().getFont ("Roboto-Bold", 13.0f),
                 juce::Colour (0xff939393));
    juce::TextLayout layout;
    // The width bounds a line to the window and the huge height sets no vertical limit, so the
    // layout's width and height are the text's own extent.
    layout.createLayout (text, (float)getWidth(), 10000000.0f);
    const float w = layout.getWidth();
    const float h = layout.getHeight();
    // Right-aligned 48 px from the right edge, clear of the help button at width - 34 to width -
    // 14, and 7 px above the bottom.
    layout.draw (g, {(float)getWidth() - w - 48.0f, (float)getHeight() - h - 7.0f, w, h});

    // The two plug-ins share the window; this tells a user which one is open.
    if (audioProcessor.hasStemOutputs())
    {
        juce::AttributedString variant;
        variant.append ("STEMS", FontRegistry::getInstance().getFont ("Roboto-Bold", 13.0f),
                        juce::Colour (0xff939393));
        juce::TextLayout variantLayout;
        variantLayout.createLayout (variant, (float)getWidth(), 10000000.0f);
        const float vw = variantLayout.getWidth();
        const float vh = variantLayout.getHeight();
        // Right of the name image, on the version text's line.
        const float x = plugNameComponent != nullptr ? (float)plugNameComponent->getRight() + 8.0f
                                                     : (float)getWidth() / 2.0f + 60.0f;
        variantLayout.draw (g, {x, (float)getHeight() - vh - 7.0f, vw, vh});
    }
}

void VTTrisepAudioProcessorEditor::resized()
{
    // A size other than the fixed one is undone. setSize re-enters resized with the right size,
    // which then does the layout, so the early return skips a layout for the wrong size.
    if (getWidth() != windowWidth || getHeight() != windowHeight)
    {
        setSize (windowWidth, windowHeight);
        return;
    }

    const auto& setups = knobSetups();
    const Knob* knobs[] = {&sinesMix, &transientsMix, &noiseMix, &outGain, &wetFreq, &wetGain};
    for (size_t i = 0; i < setups.size(); ++i)
        if (knobs[i]->slider != nullptr)
            knobs[i]->slider->setBounds (setups[i].bounds);

    BitmapCheckBox* solos[] = {&soloSines, &soloTransients, &soloNoise};
    BitmapCheckBox* mutes[] = {&muteSines, &muteTransients, &muteNoise};
    // Columns 147 px apart, all at y = 358: solo at x = 61, 208, 355 and mute 28 px to its right,
    // at 89, 236, 383.
    for (int i = 0; i < 3; ++i)
    {
        solos[i]->setBounds (61 + 147 * i, 358, 20, 20);
        mutes[i]->setBounds (89 + 147 * i, 358, 20, 20);
    }

    if (spectrumComponent != nullptr)
        spectrumComponent->setBounds (0, 0, windowWidth, 198);
    if (plugNameComponent != nullptr)
        plugNameComponent->setTopLeftPosition (getWidth() / 2 - plugNameComponent->getWidth() / 2,
                                               getHeight() - plugNameComponent->getHeight() - 15);
    if (helpButton != nullptr)
        helpButton->setBounds (getWidth() - 34, getHeight() - 30, 20, 20);
}

// Host scale requests are ignored; the window keeps its fixed pixel size.
void VTTrisepAudioProcessorEditor::setScaleFactor (float) {}

void VTTrisepAudioProcessorEditor::timerCallback()
{
    // Host automation of the switches arrives on the audio thread and is shown from here.
    for (auto* attachment : toggleAttachments())
        attachment->applyPendingChange();

    // The three buffers are passed to the spectrum only when getSpectra reports true.
    if (audioProcessor.getSpectra (noiseSpectrum, sinesSpectrum, outSpectrum))
        spectrum->updateCurves (noiseSpectrum, sinesSpectrum, outSpectrum);
}

void VTTrisepAudioProcessorEditor::onSampleRateChanged (double sampleRate, int numBins)
{
    // Called from prepareToPlay on the host's thread: only post; the editor may be gone by the
    // time the message thread runs the call.
    auto target = safeThis;
    juce::MessageManager::callAsync (
        [target, sampleRate, numBins]
        {
            // The spectrum check also covers a post that runs before the constructor has created
            // it.
            if (auto* editor = target.getComponent())
                if (editor->spectrum != nullptr)
                    editor->spectrum->reset (numBins, (float)sampleRate);
        });
}

} // namespace trisep
