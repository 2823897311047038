#pragma once

#include "editor/BitmapCheckBox.h"
#include "editor/BitmapCheckBoxAttachment.h"
#include "editor/CustomLookAndFeel.h"
#include "editor/HelpButton.h"
#include "editor/ManualOpener.h"
#include "editor/PlugNameComponent.h"
#include "editor/RotarySliderWithValue.h"
#include "gl/SpectrumComponentGL.h"
#include "gl/SpectrumViewNVG.h"

#include "display/TrisepSpectrum.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace trisep
{
class VTTrisepAudioProcessor;

// The plug-in window: fixed 464 x 553, six knobs, six mute/solo toggles, the live spectrum, the
// name image, the version text and the help button. Message thread.
class VTTrisepAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // Fixed window size in pixels.
    static constexpr int windowWidth = 464;
    static constexpr int windowHeight = 553;

    // Builds and binds every control, starts the display and installs the look-and-feel as the
    // process default.
    explicit VTTrisepAudioProcessorEditor (VTTrisepAudioProcessor& processor);
    ~VTTrisepAudioProcessorEditor() override;

    // Black ground, the background artwork, the version text and, for the Stems variant, its
    // label.
    void paint (juce::Graphics& g) override;

    // Forces the fixed size back, otherwise places the children.
    void resized() override;

    // The host's display scale is ignored: the window keeps its size and draws unscaled.
    void setScaleFactor (float newScale) override;

    // The knob bound to a float parameter ID, or null.
    RotarySliderWithValue* getKnob (const juce::String& parameterID) const;

    // The toggle bound to a boolean parameter ID, or null.
    BitmapCheckBox* getToggle (const juce::String& parameterID);

    // The display's children, for inspection.
    HelpButton& getHelpButton() noexcept { return *helpButton; }
    PlugNameComponent& getPlugNameComponent() noexcept { return *plugNameComponent; }
    SpectrumComponentGL& getSpectrumComponent() noexcept { return *spectrumComponent; }
    TrisepSpectrum& getSpectrum() noexcept { return *spectrum; }
    SpectrumViewNVG& getSpectrumView() noexcept { return *spectrumView; }

    // Runs one display update at once, as the 33 ms timer does.
    void updateDisplayNow() { timerCallback(); }

    // Settings of one knob (defined with the editor's table).
    struct KnobSetup;

private:
    struct Knob
    {
        std::unique_ptr<RotarySliderWithValue> slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void timerCallback() override;
    void setUpKnob (Knob& knob, const KnobSetup& setup);
    void setUpToggle (BitmapCheckBox& box, std::unique_ptr<BitmapCheckBoxAttachment>& attachment,
                      const char* parameterID, const char* tooltip);
    std::vector<BitmapCheckBoxAttachment*> toggleAttachments() const;
    void onSampleRateChanged (double sampleRate, int numBins);

    VTTrisepAudioProcessor& audioProcessor;
    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
    juce::Image backgroundImage;

    Knob sinesMix, transientsMix, noiseMix, outGain, wetFreq, wetGain;

    BitmapCheckBox soloSines;
    std::unique_ptr<BitmapCheckBoxAttachment> soloSinesAttachment;
    BitmapCheckBox muteSines;
    std::unique_ptr<BitmapCheckBoxAttachment> muteSinesAttachment;
    BitmapCheckBox soloTransients;
    std::unique_ptr<BitmapCheckBoxAttachment> soloTransientsAttachment;
    BitmapCheckBox muteTransients;
    std::unique_ptr<BitmapCheckBoxAttachment> muteTransientsAttachment;
    BitmapCheckBox soloNoise;
    std::unique_ptr<BitmapCheckBoxAttachment> soloNoiseAttachment;
    BitmapCheckBox muteNoise;
    std::unique_ptr<BitmapCheckBoxAttachment> muteNoiseAttachment;

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PlugNameComponent> plugNameComponent;
    std::unique_ptr<ManualOpener> manualOpener;
    std::unique_ptr<HelpButton> helpButton;
    std::unique_ptr<SpectrumViewNVG> spectrumView;
    std::unique_ptr<TrisepSpectrum> spectrum;
    // Declared last so that it is destroyed first: its OpenGL drawing stops before the view and
    // the model it reads go away.
    std::unique_ptr<SpectrumComponentGL> spectrumComponent;

    // Spectra copied from the processor, kept to avoid reallocating every update.
    std::vector<float> noiseSpectrum, sinesSpectrum, outSpectrum;

    juce::Component::SafePointer<VTTrisepAudioProcessorEditor> safeThis{this};
};

} // namespace trisep
