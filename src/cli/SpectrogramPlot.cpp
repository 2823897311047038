/*
 * Draws spectrogram pictures of audio files and their stems. groupStems arranges input paths into
 * rows by name. draw lays out a grid of equal cells, one panel per input plus a dB colour scale at
 * the right of each row. Each panel's image comes from renderSpectrogram, which takes, for every
 * pixel column, the loudest FFT magnitude per bin over the frames centred in that column. It then
 * reads each pixel row's log-frequency band from those peaks and maps its dB level through
 * colourFor. drawPanel places its ticks with the same log mapping, so labels line up with the
 * image rows.
 */
#include "cli/SpectrogramPlot.h"

#include "dsp/NumericHelpers.h"
#include "spectral/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace trisep
{
namespace
{
constexpr int marginLeft = 64;
constexpr int marginRight = 18;
constexpr int marginTop = 34;
constexpr int marginBottom = 42;
constexpr int scaleWidth = 84;

/** The sizes of one picture, from its options. */
struct Layout
{
    int plotWidth, plotHeight;
    float minDb;
    // A cell is the plot plus the margins: with the default 440 x 220 plot it is 64 + 440 + 18 =
    // 522 pixels wide and 34 + 220 + 42 = 296 high.
    int cellWidth() const noexcept { return marginLeft + plotWidth + marginRight; }
    int cellHeight() const noexcept { return marginTop + plotHeight + marginBottom; }
};

const juce::Colour background (0xffffffff);
const juce::Colour ink (0xff202020);

/** The role of a file in a row of stems: 0 for the mix, then sines, transients, noise. */
int stemRole (const juce::String& baseName, juce::String& key)
{
    // A base name such as song.sines yields key song and role 1. A name with no stem suffix keeps
    // its whole name as key and takes role 0.
    static const char* suffixes[] = {".sines", ".transients", ".noise"};
    for (int i = 0; i < 3; ++i)
    {
        if (baseName.endsWith (suffixes[i]))
        {
            key = baseName.dropLastCharacters ((int)std::strlen (suffixes[i]));
            return i + 1;
        }
    }
    key = baseName;
    return 0;
}

// Logarithmic between 20 Hz and Nyquist: at 44.1 kHz, position 0.5 is 20 x sqrt(22050 / 20), about
// 664 Hz.
float frequencyAt (float position, float nyquist) noexcept
{
    // position 0 is the bottom of the plot, 1 the top.
    return SpectrogramPlot::minFrequencyHz *
           std::pow (nyquist / SpectrogramPlot::minFrequencyHz, position);
}

juce::String frequencyLabel (float hz)
{
    // Frequencies from 1000 Hz up are shown in kHz with a k suffix, lower ones as whole hertz.
    return hz >= 1000.0f ? juce::String (hz / 1000.0f, 0) + "k" : juce::String ((int)hz);
}

double timeStep (double duration)
{
    // Returns the smallest step giving at most eight intervals. A 30 s file gets 5 s, since 30 / 2
    // = 15 intervals is too many and 30 / 5 = 6 is not. Past eight hours it falls back to two-hour
    // steps.
    for (double step : {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0,
                        600.0, 1200.0, 1800.0, 3600.0})
        if (duration / step <= 8.0)
            return step;
    return 7200.0;
}

juce::String timeLabel (double seconds, double step)
{
    // Steps under 0.1 s show two decimals, steps under 1 s show one, and larger steps show whole
    // seconds.
    return step < 1.0 ? juce::String (seconds, step < 0.1 ? 2 : 1)
                      : juce::String (juce::roundToInt (seconds));
}

void drawPanel (juce::Graphics& g, const SpectrogramInput& input, int x0, int y0,
                const juce::Font& font, const Layout& layout)
{
    const int plotWidth = layout.plotWidth, plotHeight = layout.plotHeight;
    const int left = x0 + marginLeft;
    const int top = y0 + marginTop;
    const float nyquist = (float)input.sampleRate * 0.5f;
    // A zero sample rate gives zero duration, which skips the time ticks below.
    const double duration =
        input.sampleRate > 0.0 ? input.audio.getNumSamples() / input.sampleRate : 0.0;

    g.setColour (ink);
    g.setFont (font.withHeight (15.0f));
    g.drawText (input.title, x0 + marginLeft, y0 + 6, plotWidth, 20,
                juce::Justification::centredLeft, true);

    g.drawImageAt (SpectrogramPlot::renderSpectrogram (input, plotWidth, plotHeight, layout.minDb),
                   left, top);
    g.setColour (ink);
    g.drawRect (left - 1, top - 1, plotWidth + 2, plotHeight + 2, 1);

    g.setFont (font.withHeight (11.0f));
    // This is frequencyAt inverted, so a tick lands on the pixel row that shows its frequency. The
    // list ascends, so the first value past Nyquist ends the loop.
    const float logRange = std::log (nyquist / SpectrogramPlot::minFrequencyHz);
    for (float hz : {20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f,
                     20000.0f, 50000.0f, 100000.0f})
    {
        if (hz > nyquist)
            break;
        const float position = std::log (hz / SpectrogramPlot::minFrequencyHz) / logRange;
        const int y = top + juce::roundToInt ((1.0f - position) * (plotHeight - 1));
        // Ticks stay outside the data: a line across it would read as a steady partial.
        g.drawHorizontalLine (y, (float)(left - 5), (float)left);
        g.drawHorizontalLine (y, (float)(left + plotWidth), (float)(left + plotWidth + 5));
        g.drawText (frequencyLabel (hz), left - 48, y - 7, 40, 14,
                    juce::Justification::centredRight, false);
    }
    g.drawText ("Hz", left - 48, top - 20, 40, 14, juce::Justification::centredRight, false);

    if (duration > 0.0)
    {
        const double step = timeStep (duration);
        // The small tolerance keeps a tick at exactly the end, which the summed steps could
        // overshoot through rounding.
        for (double t = 0.0; t <= duration + 1.0e-9; t += step)
        {
            const int x = left + juce::roundToInt (t / duration * (plotWidth - 1));
            g.drawVerticalLine (x, (float)(top + plotHeight), (float)(top + plotHeight + 5));
            g.drawText (timeLabel (t, step), x - 30, top + plotHeight + 6, 60, 14,
                        juce::Justification::centred, false);
        }
    }
    g.drawText ("time (s)", left, top + plotHeight + 22, plotWidth, 14,
                juce::Justification::centred, false);
}

void drawColourScale (juce::Graphics& g, int x0, int y0, const juce::Font& font,
                      const Layout& layout)
{
    const int plotHeight = layout.plotHeight;
    const int left = x0 + 8;
    const int top = y0 + marginTop;
    constexpr int barWidth = 16;
    for (int y = 0; y < plotHeight; ++y)
    {
        // The top pixel is level 1 (maxDb) and the bottom level 0, the same linear scale the
        // panels use.
        g.setColour (SpectrogramPlot::colourFor (1.0f - (float)y / (float)(plotHeight - 1)));
        g.fillRect (left, top + y, barWidth, 1);
    }
    g.setColour (ink);
    g.drawRect (left - 1, top - 1, barWidth + 2, plotHeight + 2, 1);

    g.setFont (font.withHeight (11.0f));
    const float range = SpectrogramPlot::maxDb - layout.minDb;
    // Label spacing follows the range shown: 120 dB gives 20 dB steps, 60 gives 10, and 40 or less
    // gives 5.
    const float step = range > 100.0f ? 20.0f : range > 40.0f ? 10.0f : 5.0f;
    // Counts down from 0 dBFS. The tolerance keeps the floor's label despite float steps.
    for (float db = SpectrogramPlot::maxDb; db >= layout.minDb - 1.0e-3f; db -= step)
    {
        const int y =
            top + juce::roundToInt ((SpectrogramPlot::maxDb - db) / range * (plotHeight - 1));
        g.drawHorizontalLine (y, (float)(left + barWidth), (float)(left + barWidth + 4));
        g.drawText (juce::String ((int)db), left + barWidth + 6, y - 7, 40, 14,
                    juce::Justification::centredLeft, false);
    }
    g.drawText ("dBFS", left - 4, top - 20, 60, 14, juce::Justification::centredLeft, false);
}
} // namespace

std::vector<std::vector<int>> SpectrogramPlot::groupStems (const juce::StringArray& paths)
{
    std::vector<std::vector<int>> rows;
    std::vector<std::vector<int>> rolesOfRow;
    std::map<juce::String, std::vector<size_t>> rowsOfKey;

    for (int i = 0; i < paths.size(); ++i)
    {
        // Stems are often written to another folder than their mix, so only names count.
        const auto name = paths[i].fromLastOccurrenceOf ("/", false, false);
        const auto base =
            name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
        juce::String key;
        const int role = stemRole (base, key);

        // The first row of this name with the role still free; otherwise a new row.
        auto& candidates = rowsOfKey[key];
        // rowIndex staying at rows.size() means no row of this key has the role free yet.
        size_t rowIndex = rows.size();
        for (size_t candidate : candidates)
        {
            const auto& roles = rolesOfRow[candidate];
            if (std::find (roles.begin(), roles.end(), role) == roles.end())
            {
                rowIndex = candidate;
                break;
            }
        }
        if (rowIndex == rows.size())
        {
            rows.emplace_back();
            rolesOfRow.emplace_back();
            candidates.push_back (rowIndex);
        }

        auto& row = rows[rowIndex];
        auto& roles = rolesOfRow[rowIndex];
        // Inserting by role makes a row read mix, sines, transients, noise whatever order the
        // paths came in. Example: song.wav, song.noise.wav, song.sines.wav and a second song.wav
        // give row 0 = {0, 2, 1} and row 1 = {3}. The second mix takes a new row because role 0
        // was taken.
        size_t at = 0;
        while (at < roles.size() && roles[at] < role)
            ++at;
        row.insert (row.begin() + (long)at, i);
        roles.insert (roles.begin() + (long)at, role);
    }
    return rows;
}

juce::Typeface::Ptr SpectrogramPlot::loadFont (juce::String& error)
{
    // Kept for the life of the process: the typeface may refer to the file's bytes.
    static juce::MemoryBlock fontData;
    static juce::Typeface::Ptr typeface;
    static std::once_flag once;
    // An absolute path stays as it is; a relative one (Windows) is beside the program.
    static const auto fontFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                     .getSiblingFile (TRISEP_PLOT_FONT);
    // call_once loads the file at most once, even if several threads ask at the same time. A
    // failed load is not retried, so every later call reports the same error.
    std::call_once (once,
                    []
                    {
                        if (fontFile.loadFileAsData (fontData) && fontData.getSize() > 0)
                            typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(),
                                                                                fontData.getSize());
                    });
    if (typeface == nullptr)
        error =
            fontFile.getFullPathName() + ": cannot load the plot font (install fonts-dejavu-core)";
    return typeface;
}

juce::Image SpectrogramPlot::draw (const std::vector<std::vector<const SpectrogramInput*>>& rows,
                                   juce::Typeface::Ptr typeface, const PlotOptions& options)
{
    // The floor is maxDb minus the range: the default 120 dB range gives -120 dBFS.
    const Layout layout{options.width, options.height, maxDb - options.rangeDb};
    const int cellWidth = layout.cellWidth(), cellHeight = layout.cellHeight();
    // Every row is as wide as the longest one, so the colour scales line up in one column at the
    // right.
    size_t columns = 1;
    for (const auto& row : rows)
        columns = std::max (columns, row.size());

    const int width = (int)columns * cellWidth + scaleWidth;
    // At least one cell high even with no rows. The extra 8 pixels leave 4 above the first row and
    // 4 below the last.
    const int height = std::max<int> (1, (int)rows.size()) * cellHeight + 8;
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    const juce::Font font (typeface);

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const int y0 = (int)r * cellHeight + 4;
        for (size_t c = 0; c < rows[r].size(); ++c)
            drawPanel (g, *rows[r][c], (int)c * cellWidth, y0, font, layout);
        drawColourScale (g, (int)columns * cellWidth, y0, font, layout);
    }
    return image;
}

juce::Colour SpectrogramPlot::colourFor (float level) noexcept
{
    struct Stop
    {
        float at;
        juce::uint8 r, g, b;
    };
    static constexpr Stop stops[] = {
        {0.0f, 0, 0, 4},       {0.13f, 28, 16, 68},    {0.25f, 79, 18, 123},
        {0.38f, 129, 37, 129}, {0.5f, 181, 54, 122},   {0.63f, 229, 80, 100},
        {0.75f, 251, 135, 97}, {0.88f, 254, 194, 135}, {1.0f, 252, 253, 191}};
    // Non-finite levels show as the lowest colour, and all levels are clamped to 0..1.
    level = juce::jlimit (0.0f, 1.0f, std::isfinite (level) ? level : 0.0f);
    for (size_t i = 1; i < std::size (stops); ++i)
    {
        if (level <= stops[i].at)
        {
            const auto& a = stops[i - 1];
            const auto& b = stops[i];
            // Linear between the two stops around the level. At 0.3 the stops are 0.25 (79, 18,
            // 123) and 0.38 (129, 37, 129), so t = 0.05 / 0.13 = 0.385, giving (98, 25, 125).
            const float t = (level - a.at) / (b.at - a.at);
            auto mix = [t] (juce::uint8 x, juce::uint8 y)
            { return (juce::uint8)juce::roundToInt (x + t * ((float)y - (float)x)); };
            return juce::Colour (mix (a.r, b.r), mix (a.g, b.g), mix (a.b, b.b));
        }
    }
    return juce::Colour (stops[std::size (stops) - 1].r, stops[std::size (stops) - 1].g,
                         stops[std::size (stops) - 1].b);
}

namespace
{
/** The loudest magnitude of each bin over the frames of `input` (channels summed, Hann window)
    centred from sample `first` to `last`, a hop of half a frame apart: every frame whose
    centre falls in a column counts, so that short hits stay visible when a column spans many
    frames. */
void columnPeaks (const SpectrogramInput& input, RealFft& fft, const std::vector<float>& window,
                  juce::int64 first, juce::int64 last, std::vector<float>& peak)
{
    const int fftSize = fft.getSize();
    const int numSamples = input.audio.getNumSamples();
    const int numChannels = input.audio.getNumChannels();
    float* const frame = fft.getReal();
    const std::complex<float>* const bins = fft.getComplex();
    std::fill (peak.begin(), peak.end(), 0.0f);
    // Frames step by half a frame from first. A column shorter than that gets only the frame
    // centred at first: at 2048 points frames step 1024 samples, so a column of 1002 samples holds
    // one centre.
    for (auto centre = first; centre <= last; centre += fftSize / 2)
    {
        const auto start = centre - fftSize / 2;
        std::fill_n (frame, fftSize, 0.0f);
        for (int i = 0; i < fftSize; ++i)
        {
            const auto k = start + i;
            // Samples before the start or past the end count as zero, so frames at the edges are
            // zero-padded.
            if (k < 0 || k >= numSamples)
                continue;
            float sum = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                sum += input.audio.getSample (ch, (int)k);
            // Channels are averaged (sum divided by channel count) before windowing, so identical
            // stereo channels read the same as one mono channel.
            frame[i] = sum / (float)numChannels * window[(size_t)i];
        }
        fft.forward();
        for (size_t b = 0; b < peak.size(); ++b)
            peak[b] = std::max (peak[b], std::abs (bins[b]));
    }
}

/** The magnitude a row spanning bins lowBin to highBin shows: the loudest bin in it, or where
    several rows share a bin at low frequencies, the value interpolated between bins. */
float magnitudeBetween (const std::vector<float>& peak, float lowBin, float highBin)
{
    const int lastBin = (int)peak.size() - 1;
    // A band narrower than one bin, as at low frequencies, takes the geometric mean of its edges
    // as its centre and interpolates the two bins around it. From bin 2.0 to 2.5 the centre is
    // sqrt(5) = 2.236, giving 0.764 of bin 2 plus 0.236 of bin 3. below is capped one short of the
    // last bin so that below + 1 stays in range.
    if (highBin - lowBin < 1.0f)
    {
        const float bin = std::sqrt (lowBin * highBin);
        const int below = std::min ((int)bin, lastBin - 1);
        const float t = bin - (float)below;
        return peak[(size_t)below] * (1.0f - t) + peak[(size_t)below + 1] * t;
    }
    float magnitude = 0.0f;
    // Wider bands take the largest whole bin inside them, so a narrow peak is not averaged away.
    for (int b = (int)std::ceil (lowBin); b <= (int)highBin; ++b)
        magnitude = std::max (magnitude, peak[(size_t)b]);
    return magnitude;
}
} // namespace

juce::Image SpectrogramPlot::renderSpectrogram (const SpectrogramInput& input, int width,
                                                int height, float floorDb)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    const int numSamples = input.audio.getNumSamples();
    const int numChannels = input.audio.getNumChannels();
    // Empty audio or an unknown rate returns the image as created, with no spectrum drawn.
    if (numSamples == 0 || numChannels == 0 || input.sampleRate <= 0.0)
        return image;

    // About 21.5 Hz per bin at every sample rate (2048 points at 44.1 kHz).
    const int fftSize = nearestPowerOfTwo ((int)(input.sampleRate / 21.5));
    RealFft fft;
    fft.prepare (fftSize);

    std::vector<float> window ((size_t)fftSize);
    double windowSum = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        // This is a periodic Hann window, dividing by fftSize rather than fftSize - 1. Its sum is
        // fftSize / 2, so for 2048 points the scale below is 2 / 1024.
        window[(size_t)i] = 0.5f - 0.5f * std::cos (6.283185307f * (float)i / (float)fftSize);
        windowSum += window[(size_t)i];
    }
    // A full-scale sine centred on a bin reads 0 dB.
    const float scale = (float)(2.0 / windowSum);

    const float nyquist = (float)input.sampleRate * 0.5f;
    const float binsPerHz = (float)fftSize / (float)input.sampleRate;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    std::vector<float> peak ((size_t)fftSize / 2 + 1);
    for (int x = 0; x < width; ++x)
    {
        // Every frame whose centre falls in this column counts, and its loudest moment wins,
        // so that short hits stay visible when a column spans many frames.
        const auto first = (juce::int64) ((double)x / width * numSamples);
        // last is at least first, so each column gets a frame even when the image is wider than
        // the audio has samples. 441000 samples over 440 columns give column 0 samples 0 to 1001.
        const auto last =
            std::max (first, (juce::int64) ((double)(x + 1) / width * numSamples) - 1);
        columnPeaks (input, fft, window, first, last, peak);
        for (int y = 0; y < height; ++y)
        {
            // Pixel row 0 is the top. Row y covers positions (height - 1 - y) / height up to
            // (height - y) / height, so the rows tile 20 Hz to Nyquist with no gap.
            const float lowHz = frequencyAt ((float)(height - 1 - y) / (float)height, nyquist);
            const float highHz = frequencyAt ((float)(height - y) / (float)height, nyquist);
            const float lowBin = lowHz * binsPerHz;
            // Capped at the Nyquist bin, the last index of peak, so magnitudeBetween never reads
            // past the end.
            const float highBin = std::min (highHz * binsPerHz, (float)(fftSize / 2));
            const float magnitude = magnitudeBetween (peak, lowBin, highBin);
            // The tiny offset keeps silence finite at -240 dB, which colourFor clamps to the
            // lowest colour. With a -120 dB floor, -60 dB maps to level 0.5.
            const float db = 20.0f * std::log10 (magnitude * scale + 1.0e-12f);
            pixels.setPixelColour (x, y, colourFor ((db - floorDb) / (maxDb - floorDb)));
        }
    }
    return image;
}
} // namespace trisep
