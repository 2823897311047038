/*
 * Helpers for the editor tests: running the JUCE message loop for a time or until a condition
 * holds, a bare processor that owns a parameter tree for controls to bind to, painting a component
 * offscreen, and comparing colours with a tolerance. They fit one sequence: attach controls to
 * ParameterHost's parameters, pump so queued updates are delivered, render, then check pixels with
 * near.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace trisep::test
{

// Runs the message loop until done() or the timeout in milliseconds; true when done() held.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    // The deadline is an unsigned millisecond count, and done() is checked before the deadline, so
    // a condition that already holds returns true at once, even with a zero timeout.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Each round dispatches for up to 5 ms, so the timeout can be overshot by about one slice
        // plus the cost of done().
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Runs the message loop for a while.
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A processor with nothing but a parameter container, for binding controls.
class ParameterHost : public juce::AudioProcessor
{
public:
    // The tree is given *this, so its parameters are added to this processor; no undo manager is
    // attached.
    ParameterHost() : parameters (*this, nullptr, "PARAMETERS", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // The two switches start in opposite states: muteNoise off, soloNoise on.
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"muteNoise", 1},
                                                                "Mute Noise", false));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"soloNoise", 1},
                                                                "Solo Noise", true));
        // 20 Hz to 20 kHz in 1 Hz steps, with the default at the bottom, so the normalised default
        // is 0.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"wetFreq", 1}, "Wet Freq",
            juce::NormalisableRange<float> (20.0f, 20000.0f, 1.0f), 20.0f));
        return layout;
    }

    // The remaining overrides are empty stubs that satisfy AudioProcessor; no audio, programs or
    // state are handled.
    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// Paints a component into an ARGB image of its size.
inline juce::Image render (juce::Component& c)
{
    // The image starts cleared, so pixels the component leaves unpainted stay fully transparent.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // Children are painted too; false keeps the component's own alpha level applied.
    c.paintEntireComponent (g, false);
    return image;
}

// True when two colours differ by at most tolerance in each channel.
inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    // Channels are compared as 0–255 integers, so a tolerance of 0 means exact equality; red 200
    // against 203 passes with tolerance 3 and fails with 2.
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace trisep::test
