// Opens the editor in a window on the current X display, plays a generated demo (drum loop,
// chord pad, breath noise) through the processor in real time, and after a few seconds saves a
// picture of the window with ImageMagick's `import`. Used by scripts/editor-screenshot.
#include "editor/VTTrisepAudioProcessorEditor.h"

#include "processor/VTTrisepAudioProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include <X11/Xlib.h>

namespace
{
// Returning 0 makes Xlib ignore the error and carry on, instead of its default handler ending the
// process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// A two-bar loop at 120 BPM: kick, snare, hats, a minor-seventh pad and a little noise.
class DemoSignal
{
public:
    // Each call to next() yields one mono sample; `position` counts the samples, so the time of
    // each sample follows from it and the rate.
    explicit DemoSignal (double rate) : sampleRate (rate) {}

    float next()
    {
        const double t = (double)position++ / sampleRate;
        const double beat = 0.5;
        // Half a second per beat is 120 BPM; beatIndex cycles 0 to 7 over two bars, e.g. t = 1.3 s
        // gives beat 2 and inBeat 0.3 s.
        const double inBeat = std::fmod (t, beat);
        const int beatIndex = (int)std::floor (t / beat) % 8;
        const double twoPi = juce::MathConstants<double>::twoPi;

        double s = 0.0;
        // Even beats get the kick, odd beats a decaying noise burst as the snare.
        if (beatIndex % 2 == 0)
        {
            // Kick: a falling sine with a fast decay.
            kickPhase += twoPi * (45.0 + 120.0 * std::exp (-inBeat * 30.0)) / sampleRate;
            s += 0.7 * std::sin (kickPhase) * std::exp (-inBeat * 9.0);
        }
        else
        {
            s += 0.35 * noise() * std::exp (-inBeat * 18.0);
        }
        const double inEighth = std::fmod (t, beat * 0.5);
        // Subtracting the previous noise value brightens the noise for the hats, and fmod by a
        // quarter second restarts their decay every eighth note.
        s += 0.12 * (noise() - lastNoise) * std::exp (-inEighth * 60.0);

        static constexpr double chord[] = {220.0, 261.63, 329.63, 392.0, 880.0, 1318.5};
        // The pad's pitch wobbles by ±0.2% five times a second.
        const double vibrato = 1.0 + 0.002 * std::sin (twoPi * 5.0 * t);
        for (double f : chord)
            s += 0.06 * std::sin (twoPi * f * vibrato * t);

        s += 0.02 * noise();
        return (float)s;
    }

private:
    double noise()
    {
        // The previous value is kept so that the hat term in next() can take the difference of two
        // successive values.
        lastNoise = current;
        current = random.nextDouble() * 2.0 - 1.0;
        return current;
    }

    double sampleRate;
    juce::int64 position = 0;
    double kickPhase = 0.0;
    double current = 0.0, lastNoise = 0.0;
    // A fixed seed makes every run produce the same demo.
    juce::Random random{7};
};
} // namespace

int main (int argc, char** argv)
{
    const juce::String output = argc > 1 ? argv[1] : "editor.png";
    // A non-numeric second argument reads as 0, so no wait at all.
    const int seconds = argc > 2 ? juce::String (argv[2]).getIntValue() : 6;
    // "stems" as the third argument shows the Stems variant's window.
    const bool stems = argc > 3 && juce::String (argv[3]) == "stems";

    XInitThreads();
    XSetErrorHandler (ignoreXError);
    juce::ScopedJuceInitialiser_GUI juceGui;

    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    trisep::VTTrisepAudioProcessor processor (
        stems ? trisep::VTTrisepAudioProcessor::Variant::stems
              : trisep::VTTrisepAudioProcessor::Variant::trisep);
    // The stereo layout is set before prepareToPlay so that the processor is prepared for two in
    // and two out.
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const auto set = [&] (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        // The values above are in the parameters' own units; convertTo0to1 maps them to the
        // normalised range the host API takes.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("sinesMix", 2.5f);
    set ("noiseMix", -4.5f);
    set ("wetFreq", 120.0f);
    set ("muteTransients", 1.0f);

    auto editor = std::make_unique<trisep::VTTrisepAudioProcessorEditor> (processor);
    editor->setTopLeftPosition (0, 0);
    // Placed at 0,0, the editor sits where the crop below cuts from the root window.
    editor->addToDesktop (0);
    editor->setVisible (true);

    std::atomic<bool> playing{true};
    std::thread audio (
        [&]
        {
            DemoSignal demo (rate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            auto due = std::chrono::steady_clock::now();
            // 512 samples at 44100 Hz is about 11610 µs per block.
            const auto period = std::chrono::microseconds ((int)(1.0e6 * blockSize / rate));
            while (playing.load())
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = demo.next();
                    buffer.setSample (0, i, s);
                    buffer.setSample (1, i, s);
                }
                processor.processBlock (buffer, midi);
                // Advancing a fixed deadline keeps the average rate exact; a late block makes
                // sleep_until return at once so playback catches up.
                due += period;
                std::this_thread::sleep_until (due);
            }
        });

    // Running the message loop lets the editor paint and update while the audio thread plays.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (seconds * 1000);

    juce::ChildProcess grab;
    const bool grabbed =
        grab.start ({"import", "-window", "root", "-crop", "464x553+0+0", "+repage", output}) &&
        grab.waitForProcessToFinish (20000) && grab.getExitCode() == 0;

    // The audio thread stops and is joined before the editor is destroyed; the processor, declared
    // earlier, outlives both.
    playing = false;
    audio.join();
    editor.reset();
    if (!grabbed)
    {
        std::cerr << "editor-screenshot: import failed\n";
        return 1;
    }
    std::cout << output << "\n";
    return 0;
}
