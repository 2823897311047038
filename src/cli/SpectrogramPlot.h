#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace trisep
{
/** One picture's worth of audio: its title and samples (channels are mixed to mono). */
struct SpectrogramInput
{
    juce::String title;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** How the picture is drawn. */
struct PlotOptions
{
    int width = 440;        // pixels of each spectrogram, the axes and titles come on top
    int height = 220;       // pixels
    float rangeDb = 120.0f; // levels shown, down from 0 dBFS
};

/** Draws spectrograms into one picture with JUCE's software renderer (no display needed).

    Each input gets a panel: a log-frequency axis from 20 Hz to Nyquist with labelled ticks, a
    time axis in seconds, a title, and colours for -120 (or -range) to 0 dBFS (a full-scale sine at
   0 dB), with a colour scale beside each row. Panels of one row sit side by side.
*/
class SpectrogramPlot
{
public:
    /** Lowest level shown by default, and the highest, dBFS. */
    static constexpr float minDb = -120.0f;
    static constexpr float maxDb = 0.0f;

    /** Lowest frequency shown, Hz. */
    static constexpr float minFrequencyHz = 20.0f;

    /** Groups paths into rows: a file NAME.EXT and stems NAME.sines.*, NAME.transients.*,
        NAME.noise.* (in any folders) share a row, in the order mix, sines, transients, noise;
        a file whose place in its name's row is taken goes to the next row of that name, or a
        new one. Rows follow the order of their first path. Returns indices into `paths`. */
    static std::vector<std::vector<int>> groupStems (const juce::StringArray& paths);

    /** Loads the text font from its file (DejaVu Sans from fonts-dejavu-core). Returns null
        and a reason when the file cannot be read. */
    static juce::Typeface::Ptr loadFont (juce::String& error);

    /** Draws the rows of panels with the given font. */
    static juce::Image draw (const std::vector<std::vector<const SpectrogramInput*>>& rows,
                             juce::Typeface::Ptr typeface, const PlotOptions& options = {});

    /** The colour of a level between 0 (minDb) and 1 (maxDb). */
    static juce::Colour colourFor (float normalisedLevel) noexcept;

    /** The spectrogram alone, `width` x `height` pixels: time left to right, log-frequency
        bottom to top, colours from `floorDb` (and below) to 0 dBFS. Channels are summed. */
    static juce::Image renderSpectrogram (const SpectrogramInput& input, int width, int height,
                                          float floorDb = minDb);
};
} // namespace trisep
