#include "NanoVGGL.h"
#include "SpectrumComponentGL.h"
#include "SpectrumViewNVG.h"
#include "TestHelpers.h"

#include "display/TrisepSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

using namespace trisep;
using namespace juce::gl;

namespace
{
constexpr int viewWidth = 464;
constexpr int viewHeight = 198;

// The spectrum component of the editor, reading every rendered frame back from the OpenGL
// framebuffer before it is shown.
class CapturingSpectrum : public SpectrumComponentGL
{
public:
    // scale: the display scale the frames are read back at (physical pixels per unit).
    explicit CapturingSpectrum (int scale = 1)
        : frameWidth (viewWidth * scale), frameHeight (viewHeight * scale)
    {
    }

    ~CapturingSpectrum() override { detachContext(); }

    void renderOpenGL() override
    {
        SpectrumComponentGL::renderOpenGL();
        std::vector<juce::uint8> rgba ((size_t)(frameWidth * frameHeight * 4));
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const std::lock_guard<std::mutex> lock (frameLock);
        latest = std::move (rgba);
        ++frames;
    }

    NVGcontext* createNanoVGContext (int flags) override
    {
        return failNanoVG ? nullptr : SpectrumComponentGL::createNanoVGContext (flags);
    }

    int frameCount()
    {
        const std::lock_guard<std::mutex> lock (frameLock);
        return frames;
    }

    // The newest frame, top row first.
    juce::Image latestFrame()
    {
        const std::lock_guard<std::mutex> lock (frameLock);
        juce::Image image (juce::Image::ARGB, frameWidth, frameHeight, true);
        if (latest.empty())
            return image;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
            {
                // OpenGL rows run bottom-up.
                const auto* p = &latest[(size_t)(((frameHeight - 1 - y) * frameWidth + x) * 4)];
                image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2], (juce::uint8)255));
            }
        return image;
    }

    // Waits for frames drawn after this call.
    bool waitForFreshFrames (int count = 3)
    {
        const int target = frameCount() + count;
        return test::pumpUntil ([&] { return frameCount() >= target; }, 20000);
    }

    std::atomic<bool> failNanoVG{false};
    const int frameWidth, frameHeight;

private:
    std::mutex frameLock;
    std::vector<juce::uint8> latest;
    int frames = 0;
};

// Linear magnitude spectra of 1025 bins: flat levels plus a few peaks on the sines.
std::vector<float> flat (float level)
{
    return std::vector<float> (1025, level);
}

std::vector<float> peaks (float floor, float peak)
{
    auto s = flat (floor);
    for (int bin : {10, 40, 160, 400})
        s[(size_t)bin] = peak;
    return s;
}

// Smallest channel distance to the expected colour within a (2r+1)^2 block; anti-aliasing and
// multisampling blend line edges with what lies beneath.
int distanceNear (const juce::Image& image, float x, float y, juce::Colour expected, int r = 1)
{
    int best = 1000;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
        {
            const int px = juce::roundToInt (x) + dx;
            const int py = juce::roundToInt (y) + dy;
            if (px < 0 || py < 0 || px >= image.getWidth() || py >= image.getHeight())
                continue;
            const auto c = image.getPixelAt (px, py);
            const int d = std::max ({std::abs (c.getRed() - expected.getRed()),
                                     std::abs (c.getGreen() - expected.getGreen()),
                                     std::abs (c.getBlue() - expected.getBlue())});
            best = std::min (best, d);
        }
    return best;
}

void saveForInspection (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TRISEP_TEST_ARTIFACTS", {});
    if (folder.isEmpty())
        return;
    juce::File file (folder + "/" + name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

class SpectrumRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        spectrum = std::make_unique<TrisepSpectrum> (view, 44100.0f, 2048);
        component = std::make_unique<CapturingSpectrum>();
    }

    void useScale (int scale)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor ((float)scale);
        component = std::make_unique<CapturingSpectrum> (scale);
    }

    void show()
    {
        component->setView (&view);
        component->setBounds (0, 0, viewWidth, viewHeight);
        component->addToDesktop (0);
        component->setVisible (true);
    }

    void TearDown() override
    {
        component.reset();
        spectrum.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    void feed (int updates)
    {
        for (int i = 0; i < updates; ++i)
            spectrum->updateCurves (flat (0.001f), peaks (0.0001f, 0.3f), flat (0.05f));
    }

    SpectrumViewNVG view;
    std::unique_ptr<TrisepSpectrum> spectrum;
    std::unique_ptr<CapturingSpectrum> component;
};

TEST_F (SpectrumRender, DrawsGridCurvesLegendAndBorder)
{
    show();
    ASSERT_TRUE (component->waitForFreshFrames()) << "no OpenGL frames: is a display set?";
    ASSERT_TRUE (component->isGLSupported());
    ASSERT_TRUE (component->hasNanoVGContext());

    feed (120);
    ASSERT_TRUE (component->waitForFreshFrames());
    const auto frame = component->latestFrame();
    saveForInspection (frame, "spectrum");

    const juce::Colour grey (147, 147, 147), black (0, 0, 0), grid (48, 48, 48);
    const juce::Colour noise (128, 128, 128), sines (255, 0, 255), out (200, 200, 255);

    // Bottom border: 2 px centred one pixel above the bottom edge.
    for (int x : {3, 150, 300, 460})
        EXPECT_LE (distanceNear (frame, (float)x, viewHeight - 1.0f, grey, 0), 10) << x;

    // Legend samples from x = 40 to 60, centred 12, 24 and 36 px from the top.
    EXPECT_LE (distanceNear (frame, 50.0f, 12.0f, noise), 24);
    EXPECT_LE (distanceNear (frame, 50.0f, 24.0f, sines), 64);
    EXPECT_LE (distanceNear (frame, 50.0f, 36.0f, out), 64);

    // The "out" line passes through its own points.
    const auto& outCurve = spectrum->getOutCurve();
    for (size_t i : {64u, 128u, 200u})
    {
        SCOPED_TRACE (i);
        const float x = outCurve.getXs()[i];
        const float y = (float)viewHeight - outCurve.getYs()[i];
        ASSERT_GT (y, 50.0f);
        ASSERT_LT (y, viewHeight - 20.0f);
        EXPECT_LE (distanceNear (frame, x, y, out), 64);
    }

    // Under the filled noise curve: its half-transparent grey over black.
    const auto& noiseCurve = spectrum->getNoiseCurve();
    const float noiseTop = (float)viewHeight - noiseCurve.getYs()[150];
    EXPECT_LE (distanceNear (frame, noiseCurve.getXs()[150], noiseTop + 15.0f,
                             juce::Colour (64, 64, 64), 2),
               16);

    // Between two grid lines above everything: black. On a grid line: the grid's grey.
    const auto& ticks = spectrum->getHorizontalAxis().getTicks();
    const float x1k = viewWidth * ticks[18].position;
    const float x2k = viewWidth * ticks[19].position;
    ASSERT_EQ (ticks[18].label, "1KHz");
    EXPECT_EQ (distanceNear (frame, (x1k + x2k) * 0.5f, 5.0f, black, 0), 0);
    EXPECT_LE (distanceNear (frame, (float)(int)x1k, 5.0f, grid, 1), 12);

    // Labels are drawn: the "1KHz" text above the bottom edge is light.
    int lightPixels = 0;
    for (int y = viewHeight - 16; y < viewHeight - 3; ++y)
        for (int x = (int)x1k - 14; x < (int)x1k + 14; ++x)
            lightPixels += frame.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (lightPixels, 10);
}

TEST_F (SpectrumRender, ScaledDisplayKeepsTheLayoutAtFullDensity)
{
    // At a display scale of 2 the framebuffer has 928 x 396 pixels for the 464 x 198 view; the
    // picture must fill it, not only its lower-left quarter.
    useScale (2);
    show();
    ASSERT_TRUE (component->waitForFreshFrames());
    feed (60);
    ASSERT_TRUE (component->waitForFreshFrames());
    const auto frame = component->latestFrame();
    saveForInspection (frame, "spectrum-scale2");
    ASSERT_EQ (frame.getWidth(), 2 * viewWidth);

    const juce::Colour grey (147, 147, 147);
    for (int x : {6, 300, 600, 920})
        EXPECT_LE (distanceNear (frame, (float)x, 2.0f * viewHeight - 2.0f, grey, 1), 10) << x;
    EXPECT_LE (distanceNear (frame, 100.0f, 24.0f, juce::Colour (128, 128, 128)), 24);
    EXPECT_LE (distanceNear (frame, 100.0f, 48.0f, juce::Colour (255, 0, 255)), 40);
    const auto& outCurve = spectrum->getOutCurve();
    EXPECT_LE (distanceNear (frame, 2.0f * outCurve.getXs()[128],
                             2.0f * ((float)viewHeight - outCurve.getYs()[128]),
                             juce::Colour (200, 200, 255), 2),
               40);
}

TEST_F (SpectrumRender, ClearedCurvesKeepTheirLegendButDrawNoLine)
{
    show();
    ASSERT_TRUE (component->waitForFreshFrames());
    // No update yet: every point is undefined, only grid, labels, legend and border show.
    const auto frame = component->latestFrame();
    EXPECT_LE (distanceNear (frame, 50.0f, 24.0f, juce::Colour (255, 0, 255)), 64);
    int magenta = 0;
    for (int y = 60; y < viewHeight - 4; ++y)
        for (int x = 80; x < viewWidth; ++x)
        {
            const auto c = frame.getPixelAt (x, y);
            magenta += (c.getRed() > 120 && c.getBlue() > 120 && c.getGreen() < 60) ? 1 : 0;
        }
    EXPECT_EQ (magenta, 0);
}

TEST_F (SpectrumRender, AxisLabelsStayWholeInsideTheView)
{
    // At 44.1 kHz the "20KHz" tick lies 7 px from the right edge: centred on it, the label
    // would run past the edge and lose its last letter.
    show();
    ASSERT_TRUE (component->waitForFreshFrames());
    const auto frame = component->latestFrame();
    saveForInspection (frame, "spectrum-labels");

    // Columns holding white label text in the band of the frequency labels, above the border.
    std::vector<bool> lit ((size_t)viewWidth, false);
    for (int x = 0; x < viewWidth; ++x)
        for (int y = viewHeight - 16; y < viewHeight - 3; ++y)
            lit[(size_t)x] = lit[(size_t)x] || frame.getPixelAt (x, y).getBrightness() > 0.8f;
    // The lit extent of the label around a column: first and last lit column of its run of text,
    // letting the gaps between letters (a few pixels) belong to it.
    auto extentAround = [&] (int x)
    {
        int first = x, last = x;
        for (int gap = 0; first > 0 && gap < 4; --first)
            gap = lit[(size_t)first - 1] ? 0 : gap + 1;
        for (int gap = 0; last + 1 < viewWidth && gap < 4; ++last)
            gap = lit[(size_t)last + 1] ? 0 : gap + 1;
        while (!lit[(size_t)first])
            ++first;
        while (!lit[(size_t)last])
            --last;
        return std::pair{first, last};
    };

    const auto& ticks = spectrum->getHorizontalAxis().getTicks();
    ASSERT_EQ (ticks[27].label, "10KHz");
    ASSERT_EQ (ticks[28].label, "20KHz");
    int rightmost = viewWidth - 1;
    while (rightmost > 0 && !lit[(size_t)rightmost])
        --rightmost;
    const auto [tenFirst, tenLast] = extentAround ((int)(viewWidth * ticks[27].position));
    const auto [twentyFirst, twentyLast] = extentAround (rightmost);
    EXPECT_GT (twentyFirst, tenLast + 2) << "the two labels run together";
    // Whole: as wide as "10KHz" (the same five letters but one digit, which is narrower).
    EXPECT_GE (twentyLast - twentyFirst, tenLast - tenFirst);
    // Inside, with the margin the end labels keep.
    EXPECT_LE (twentyLast, viewWidth - 3);
    // Labels well inside stay centred on their ticks.
    EXPECT_NEAR ((tenFirst + tenLast) * 0.5f, viewWidth * ticks[27].position, 2.0f);
}

TEST_F (SpectrumRender, FailedNanoVGContextLeavesABlackFrame)
{
    component->failNanoVG = true;
    show();
    ASSERT_TRUE (component->waitForFreshFrames());
    EXPECT_FALSE (component->isGLSupported());
    EXPECT_FALSE (component->hasNanoVGContext());
    feed (5);
    ASSERT_TRUE (component->waitForFreshFrames());
    const auto frame = component->latestFrame();
    for (int y = 0; y < viewHeight; y += 7)
        for (int x = 0; x < viewWidth; x += 7)
            ASSERT_EQ (frame.getPixelAt (x, y), juce::Colour (0, 0, 0)) << x << "," << y;
}

TEST_F (SpectrumRender, RewritingCurvesWhileDrawingIsSafe)
{
    show();
    ASSERT_TRUE (component->waitForFreshFrames());
    // The message thread rewrites curves and axes as fast as it can while frames are drawn.
    const int framesBefore = component->frameCount();
    for (int i = 0; i < 400; ++i)
    {
        spectrum->updateCurves (flat (0.001f * (float)(1 + i % 7)), peaks (0.003f, 0.3f),
                                flat (0.05f));
        if (i % 50 == 0)
            spectrum->reset (i % 100 == 0 ? 2049 : 1025, i % 100 == 0 ? 96000.0f : 44100.0f);
        if (i % 20 == 0)
            test::pump (2);
    }
    ASSERT_TRUE (component->waitForFreshFrames());
    EXPECT_GT (component->frameCount(), framesBefore);
}

} // namespace
