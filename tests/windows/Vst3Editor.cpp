// Opens a VST3 plug-in's editor in a window, as a host does, and plays a WAV file through the
// plug-in in real time, in a loop, so that the editor's spectrum shows it. There is no audio device
// under Wine here: a thread of its own feeds the blocks at the file's rate. Exits after SECONDS;
// scripts/test-windows takes a screenshot of the display meanwhile.
//
// Usage: trisep_vst3_editor MODULE INPUT.wav SECONDS

#include "Vst3Host.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

namespace
{
constexpr int blockSize = 512;

int fail (const juce::String& message)
{
    std::cerr << "trisep_vst3_editor: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: trisep_vst3_editor MODULE INPUT.wav SECONDS");
    juce::ScopedJuceInitialiser_GUI juceRunning;

    juce::VST3PluginFormat format;
    const auto description = vst3_host::findPlugin (format, argv[1]);
    if (description == nullptr)
        return fail ("no VST3 plug-in in " + juce::String (argv[1]));

    const auto reader = vst3_host::openWav (argv[2]);
    if (reader == nullptr || reader->numChannels != 2)
        return fail ("cannot read a stereo WAV file from " + juce::String (argv[2]));
    const int length = (int)reader->lengthInSamples;
    const double rate = reader->sampleRate;
    const auto input = vst3_host::readAll (*reader);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*description, rate, blockSize, error);
    if (plugin == nullptr)
        return fail ("cannot load the plug-in: " + error);
    plugin->prepareToPlay (rate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in has no editor");
    juce::DocumentWindow window ("VT_Trisep editor", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    std::atomic<bool> playing{true};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> (blockSize / rate);
            auto next = std::chrono::steady_clock::now();
            for (int start = 0; playing; start = (start + blockSize) % (length - blockSize))
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, input, c, start, blockSize);
                plugin->processBlock (block, midi);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (
        (int)(juce::String (argv[3]).getDoubleValue() * 1000.0));
    playing = false;
    audio.join();
    window.clearContentComponent();
    editor.reset();
    plugin->releaseResources();
    std::cout << "editor shown" << std::endl;
    return 0;
}
