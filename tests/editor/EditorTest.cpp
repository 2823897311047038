/*
 * Opens the full editor on a real processor and checks its fixed layout, control labels and
 * tooltips, knob bindings, toggle updates from other threads and the spectrum display. The fixture
 * plays a repeatable stereo signal through processBlock. updateDisplayNow takes the place of the
 * editor's timer, so spectra move into the display on demand. Rate changes from prepareToPlay
 * reach an open editor as posted calls; the last test races these against opening, closing and
 * automation.
 */
#include "TestHelpers.h"
#include "editor/VTTrisepAudioProcessorEditor.h"

#include "processor/VTTrisepAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace trisep;

namespace
{
// Builds a mouse event with a click count of 2, with c as both the event and the originating
// component, at c's origin.
juce::MouseEvent doubleClickOn (juce::Component& c)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, {}, {}, {},
                             {}, {}, &c, &c, juce::Time(), {}, juce::Time(), 2, false);
}

// A stereo block of a few tones and noise, enough to give every display curve a shape.
void fillDemoBlock (juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64& position,
                    juce::Random& random)
{
    // position carries on across calls, so consecutive blocks join without a phase jump. The tones
    // peak at 0.2 × 1.5 = 0.3 and the noise adds at most 0.05, so every sample stays within ±0.35.
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const double t = (double)position / sampleRate;
        const float tones =
            0.2f * (float)(std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                           0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1760.0 * t));
        const float noise = 0.05f * (random.nextFloat() * 2.0f - 1.0f);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, tones + noise);
    }
}

// A fixture around one processor, given a stereo 44.1 kHz, 512-sample play configuration before
// each test. position and the fixed random seed carry across play calls, so every run produces the
// same signal.
class Editor : public ::testing::Test
{
protected:
    void SetUp() override { processor.setPlayConfigDetails (2, 2, 44100.0, 512); }

    // Puts the editor on the desktop and shows it, which needs a display. The caller owns the
    // editor and closes it by destroying the pointer.
    std::unique_ptr<VTTrisepAudioProcessorEditor> open()
    {
        auto editor = std::make_unique<VTTrisepAudioProcessorEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    // Reuses one buffer, which fillDemoBlock overwrites in full before each processBlock, so
    // output left by one block never feeds the next.
    void play (int blocks, double sampleRate = 44100.0)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            fillDemoBlock (buffer, sampleRate, position, random);
            processor.processBlock (buffer, midi);
        }
    }

    VTTrisepAudioProcessor processor;
    juce::int64 position = 0;
    juce::Random random{1234};
};

struct Bounds
{
    const char* id;
    juce::Rectangle<int> bounds;
};

// Large knobs are 72 x 117 and the smaller ones 72 x 81. Each solo and mute pair sits 28 px apart
// under its mix knob. The spectrum fills the top 198 px across the full 464 px width, and its view
// must report the same size.
TEST_F (Editor, EveryChildSitsAtItsPlace)
{
    auto editor = open();
    EXPECT_EQ (editor->getWidth(), 464);
    EXPECT_EQ (editor->getHeight(), 553);

    for (const auto& k :
         {Bounds{"sinesMix", {48, 230, 72, 117}}, Bounds{"transientsMix", {196, 230, 72, 117}},
          Bounds{"noiseMix", {342, 230, 72, 117}}, Bounds{"outGain", {342, 406, 72, 81}},
          Bounds{"wetFreq", {49, 406, 72, 81}}, Bounds{"wetGain", {196, 406, 72, 81}}})
    {
        SCOPED_TRACE (k.id);
        auto* knob = editor->getKnob (k.id);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getBounds(), k.bounds);
        EXPECT_EQ (knob->getParentComponent(), editor.get());
    }
    for (const auto& t :
         {Bounds{"soloSines", {61, 358, 20, 20}}, Bounds{"muteSines", {89, 358, 20, 20}},
          Bounds{"soloTransients", {208, 358, 20, 20}},
          Bounds{"muteTransients", {236, 358, 20, 20}}, Bounds{"soloNoise", {355, 358, 20, 20}},
          Bounds{"muteNoise", {383, 358, 20, 20}}})
    {
        SCOPED_TRACE (t.id);
        auto* toggle = editor->getToggle (t.id);
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getBounds(), t.bounds);
        EXPECT_TRUE (toggle->isVisible());
    }
    EXPECT_EQ (editor->getSpectrumComponent().getBounds(), juce::Rectangle<int> (0, 0, 464, 198));
    EXPECT_EQ (editor->getPlugNameComponent().getBounds(),
               juce::Rectangle<int> (167, 524, 130, 14));
    EXPECT_EQ (editor->getHelpButton().getBounds(), juce::Rectangle<int> (430, 523, 20, 20));
    EXPECT_EQ (editor->getHelpButton().getTooltip(), "Help - Display Help");
    EXPECT_EQ (editor->getKnob ("wetFreq")->slider.getTooltip(),
               "Wet Limit Frequency - Signal is untouched before");
    EXPECT_EQ (editor->getToggle ("muteNoise")->getTooltip(), "Mute noise");

    int width = 0, height = 0;
    editor->getSpectrumView().getViewSize (width, height);
    EXPECT_EQ (width, 464);
    EXPECT_EQ (height, 198);
}

// The editor refuses any size other than 464 x 553, though setBounds still moves it. A host scale
// factor leaves its transform at identity.
TEST_F (Editor, SizeAndScaleStayFixed)
{
    auto editor = open();
    editor->setSize (800, 600);
    EXPECT_EQ (editor->getWidth(), 464);
    EXPECT_EQ (editor->getHeight(), 553);
    editor->setBounds (10, 20, 100, 100);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 20, 464, 553));

    editor->setScaleFactor (2.0f);
    EXPECT_EQ (editor->getWidth(), 464);
    EXPECT_TRUE (editor->getTransform().isIdentity());
}

// Parameter changes reach the value labels asynchronously, hence pumpUntil. Half travel must give
// 20 + 19980 × 0.5^4 = 1268.75. A double-click on the wrapper and one on the inner slider both
// reset to the default, in the parameter and in the label.
TEST_F (Editor, KnobsShowTheParametersAndDoubleClickResets)
{
    auto editor = open();
    for (const char* id : {"sinesMix", "transientsMix", "noiseMix", "outGain", "wetGain"})
        EXPECT_EQ (editor->getKnob (id)->valueLabel.getText(), "0.0 dB") << id;
    EXPECT_EQ (editor->getKnob ("wetFreq")->valueLabel.getText(), "20 Hz");

    auto* wetFreq = processor.parameters.getParameter ("wetFreq");
    auto* noiseMix = processor.parameters.getParameter ("noiseMix");
    wetFreq->setValueNotifyingHost (wetFreq->convertTo0to1 (5000.0f));
    noiseMix->setValueNotifyingHost (noiseMix->convertTo0to1 (-6.0f));
    ASSERT_TRUE (test::pumpUntil (
        [&] { return editor->getKnob ("wetFreq")->valueLabel.getText() == "5000 Hz"; }));
    ASSERT_TRUE (test::pumpUntil (
        [&] { return editor->getKnob ("noiseMix")->valueLabel.getText() == "-6.0 dB"; }));

    // The wet limit knob keeps its fourth-root travel after binding.
    auto& wetSlider = editor->getKnob ("wetFreq")->slider;
    EXPECT_NEAR (wetSlider.proportionOfLengthToValue (0.5), 1268.75, 1e-6);

    auto* wetKnob = editor->getKnob ("wetFreq");
    wetKnob->mouseDoubleClick (doubleClickOn (*wetKnob));
    auto* noiseKnob = editor->getKnob ("noiseMix");
    noiseKnob->slider.mouseDoubleClick (doubleClickOn (noiseKnob->slider));
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("wetFreq")->load(), 20.0f, 1e-3f);
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("noiseMix")->load(), 0.0f, 1e-4f);
    EXPECT_EQ (wetKnob->valueLabel.getText(), "20 Hz");
    EXPECT_EQ (noiseKnob->valueLabel.getText(), "0.0 dB");
}

// A write from another thread reaches the toggle only after the message loop is pumped. The
// mouse-up that follows toggles once despite its click count of 2, turning the parameter back off.
TEST_F (Editor, TogglesFollowAutomationFromTheAudioThread)
{
    auto editor = open();
    auto* box = editor->getToggle ("soloTransients");
    ASSERT_FALSE (box->getState());
    std::thread automation (
        [this]
        { processor.parameters.getParameter ("soloTransients")->setValueNotifyingHost (1.0f); });
    automation.join();
    ASSERT_TRUE (test::pumpUntil ([&] { return box->getState(); }, 2000));

    // A click goes to the parameter.
    box->mouseUp (doubleClickOn (*box));
    EXPECT_FALSE (processor.parameters.getParameter ("soloTransients")->getValue() > 0.5f);
}

// A curve point at or above 1e16 counts as undefined. Forty blocks of 512 samples, 20480 in all,
// must define all 256 points.
TEST_F (Editor, TimerMovesSpectraIntoTheDisplay)
{
    processor.prepareToPlay (44100.0, 512);
    auto editor = open();
    auto& spectrum = editor->getSpectrum();
    EXPECT_EQ (spectrum.getFreqAxis().getSampleRate(), 44100.0f);

    // Nothing processed: nothing new, the curves stay undefined.
    editor->updateDisplayNow();
    EXPECT_GE (spectrum.getOutCurve().getYs()[100], 1.0e16f);

    play (40);
    editor->updateDisplayNow();
    const auto& ys = spectrum.getOutCurve().getYs();
    ASSERT_EQ (ys.size(), 256u);
    int defined = 0;
    for (float y : ys)
        defined += y < 1.0e16f ? 1 : 0;
    EXPECT_EQ (defined, 256);
}

// The editor takes the processor's prepared rate when it opens. At 96 kHz the axis reports a
// buffer size of 2049; at 22.05 kHz, in the next test, it reports 513.
TEST_F (Editor, OpensWithTheProcessorsCurrentRate)
{
    processor.prepareToPlay (96000.0, 512);
    auto editor = open();
    EXPECT_EQ (editor->getSpectrum().getFreqAxis().getSampleRate(), 96000.0f);
    EXPECT_EQ (editor->getSpectrum().getFreqAxis().getBufferSize(), 2049);
}

// A prepareToPlay from another thread is posted to the open editor, which shows the new rate and
// buffer size only after the message loop runs.
TEST_F (Editor, SampleRateChangesArePostedToTheDisplay)
{
    processor.prepareToPlay (44100.0, 512);
    auto editor = open();
    std::thread host ([this] { processor.prepareToPlay (22050.0, 512); });
    host.join();
    ASSERT_TRUE (test::pumpUntil (
        [&] { return editor->getSpectrum().getFreqAxis().getSampleRate() == 22050.0f; }));
    EXPECT_EQ (editor->getSpectrum().getFreqAxis().getBufferSize(), 513);
}

// Each of fifty cycles opens an editor, changes the rate, plays, updates and pumps, then changes
// the rate again and closes, while a thread keeps flipping muteSines and sweeping sinesMix. While
// open, each editor must make CustomLookAndFeel the default look and feel. Every tenth cycle pumps
// 30 times instead of once, so posted calls are sometimes handled and sometimes still pending when
// the editor goes.
TEST_F (Editor, RepeatedOpeningAndClosingWithPendingRateChangesAndAutomation)
{
    std::atomic<bool> running{true};
    std::thread automation (
        [&]
        {
            auto* mute = processor.parameters.getParameter ("muteSines");
            auto* gain = processor.parameters.getParameter ("sinesMix");
            for (int i = 0; running.load(); ++i)
            {
                mute->setValueNotifyingHost ((i & 1) != 0 ? 1.0f : 0.0f);
                gain->setValueNotifyingHost ((float)(i % 100) / 100.0f);
                std::this_thread::yield();
            }
        });

    for (int i = 0; i < 50; ++i)
    {
        auto editor = open();
        ASSERT_NE (dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()),
                   nullptr);
        processor.prepareToPlay ((i & 1) != 0 ? 48000.0 : 44100.0, 512);
        play (2, (i & 1) != 0 ? 48000.0 : 44100.0);
        editor->updateDisplayNow();
        test::pump (i % 10 == 0 ? 30 : 1);
        // The rate change posted by prepareToPlay may still be waiting when the editor goes.
        processor.prepareToPlay ((i & 1) != 0 ? 44100.0 : 48000.0, 512);
        editor.reset();
        // Closing hands the process back JUCE's standard look.
        EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()),
                   nullptr);
    }
    test::pump (50);
    running = false;
    automation.join();
    // No editor left: a posted call must find nothing to do, and the processor calls no one.
    processor.prepareToPlay (96000.0, 512);
    test::pump (50);
}

} // namespace
