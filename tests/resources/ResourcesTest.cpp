/*
 * Checks the files the build embeds as binary resources: the symbol table matches both what was
 * embedded and the copies on disk, the images decode at their layout sizes, and pixel probes check
 * the background's tick rings, captions and emblem, the toggle and help images, the name image and
 * the knob face drawn at 72 px. The helpers isClose, boundsOf and countOf scan a decoded image for
 * pixels within a per-channel tolerance of a colour, and decode passes the embedded bytes to
 * JUCE's image loaders. A global test environment keeps a JUCE GUI initialiser alive for every
 * test, which the knob drawable needs.
 */
#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace
{

// Drawables are components: JUCE wants a message manager before any is made.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    // gtest calls SetUp once before the first test and TearDown once after the last, so the
    // initialiser lives across every test in the binary.
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// Registering during static initialisation hands the environment to gtest before any test runs;
// the pointer is kept only so the call takes place.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

const juce::Colour navy{0xff19193b};
const juce::Colour grey{0xff939393};
const juce::Colour light{0xffd1d8df};
const juce::Colour blue{0xff6a6aff};
const juce::Colour tickGrey{0xff3b3b3b};

// Each of the four channels is compared on its own, so a tolerance of 2 lets every channel differ
// by up to 2 steps of 0..255; alpha counts too, so a half-transparent pixel of the right hue does
// not match an opaque colour.
bool isClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Bounding box of the pixels inside area whose colour is within tolerance of colour.
juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Rectangle<int> area,
                               juce::Colour colour, int tolerance)
{
    // The sentinels mean nothing has matched yet; right and bottom end up one past the last
    // matching pixel, so width and height are pixel counts. Example: matches only at x 5 and x 7
    // give left 5, right 8, width 3.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isClose (image.getPixelAt (x, y), colour, tolerance))
            {
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x + 1);
                bottom = std::max (bottom, y + 1);
            }
    // Left still at INT_MAX means no pixel matched, and the empty rectangle lets callers test
    // isEmpty() rather than receive a negative size.
    if (left == INT_MAX)
        return {};
    return {left, top, right - left, bottom - top};
}

// Counts the matching pixels in the area, using the same per-channel tolerance as boundsOf,
// walking the area exactly as given.
int countOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
             int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isClose (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// JUCE picks the decoder from the bytes themselves; bytes it cannot decode give an invalid image,
// so every test checks isValid before probing.
juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

// One embedded file: its BinaryData symbol, the file name the build took it from, and its bytes
// and length as the generated header exposes them.
struct Resource
{
    const char* symbol;
    const char* fileName;
    const char* data;
    int size;
};

// Must list exactly the embedded resources: the first test compares this set with the generated
// resource list both ways, so a file added to the build without a row here fails, and so does a
// row for a file no longer embedded.
const Resource resources[] = {
    {"background_png", "background.png", BinaryData::background_png,
     BinaryData::background_pngSize},
    {"solo_unchecked_png", "solo_unchecked.png", BinaryData::solo_unchecked_png,
     BinaryData::solo_unchecked_pngSize},
    {"solo_checked_png", "solo_checked.png", BinaryData::solo_checked_png,
     BinaryData::solo_checked_pngSize},
    {"mute_unchecked_png", "mute_unchecked.png", BinaryData::mute_unchecked_png,
     BinaryData::mute_unchecked_pngSize},
    {"mute_checked_png", "mute_checked.png", BinaryData::mute_checked_png,
     BinaryData::mute_checked_pngSize},
    {"help_button_png", "help_button.png", BinaryData::help_button_png,
     BinaryData::help_button_pngSize},
    {"help_button_over_png", "help_button_over.png", BinaryData::help_button_over_png,
     BinaryData::help_button_over_pngSize},
    {"plugname_png", "plugname.png", BinaryData::plugname_png, BinaryData::plugname_pngSize},
    {"knob_svg", "knob.svg", BinaryData::knob_svg, BinaryData::knob_svgSize},
    {"fontbold_ttf", "font-bold.ttf", BinaryData::fontbold_ttf, BinaryData::fontbold_ttfSize},
    {"fontregular_ttf", "font-regular.ttf", BinaryData::fontregular_ttf,
     BinaryData::fontregular_ttfSize},
    {"RobotoBold_ttf", "Roboto-Bold.ttf", BinaryData::RobotoBold_ttf,
     BinaryData::RobotoBold_ttfSize},
    {"OpenSansExtraBold_ttf", "OpenSans-ExtraBold.ttf", BinaryData::OpenSansExtraBold_ttf,
     BinaryData::OpenSansExtraBold_ttfSize},
    {"VT_manual_pdf", "VT_manual.pdf", BinaryData::VT_manual_pdf, BinaryData::VT_manual_pdfSize},
};

TEST (Resources, TableHoldsExactlyTheEditorsFilesAsCommitted)
{
    // Sets ignore order and duplicates, so only which symbols are present gets compared.
    std::set<std::string> expected, embedded;
    for (const auto& r : resources)
        expected.insert (r.symbol);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        embedded.insert (BinaryData::namedResourceList[i]);
    EXPECT_EQ (embedded, expected);

    // The macro names the folder of the source files; each embedded file is compared byte for byte
    // with its copy there.
    const juce::File folder{TRISEP_RESOURCES_DIR};
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.symbol);
        int size = 0;
        // Looking up by name must return the very pointer of the symbol, not just equal bytes.
        EXPECT_EQ (BinaryData::getNamedResource (r.symbol, size), r.data);
        EXPECT_EQ (size, r.size);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.symbol), r.fileName);

        // A stale build would embed an older copy of an edited file.
        juce::MemoryBlock onDisk;
        // A missing file ends the test here, since matching against an empty block would prove
        // nothing.
        ASSERT_TRUE (folder.getChildFile (r.fileName).loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk.matches (r.data, static_cast<size_t> (r.size)));
    }
}

TEST (Resources, ImagesDecodeAtTheirLayoutSizes)
{
    // Images drawn over other content need their transparency; the opaque ones may be stored
    // without an alpha channel.
    struct Case
    {
        const char* data;
        int size, width, height;
        bool transparent;
    };
    // Width and height are the sizes the layout draws each image at; alpha is required only where
    // the flag is set, and the opaque rows are not checked for its absence.
    const Case cases[] = {
        {BinaryData::background_png, BinaryData::background_pngSize, 464, 553, false},
        {BinaryData::solo_unchecked_png, BinaryData::solo_unchecked_pngSize, 20, 20, true},
        {BinaryData::solo_checked_png, BinaryData::solo_checked_pngSize, 20, 20, true},
        {BinaryData::mute_unchecked_png, BinaryData::mute_unchecked_pngSize, 20, 20, true},
        {BinaryData::mute_checked_png, BinaryData::mute_checked_pngSize, 20, 20, true},
        {BinaryData::help_button_png, BinaryData::help_button_pngSize, 20, 20, false},
        {BinaryData::help_button_over_png, BinaryData::help_button_over_pngSize, 20, 20, false},
        {BinaryData::plugname_png, BinaryData::plugname_pngSize, 130, 14, true},
    };
    for (const auto& c : cases)
    {
        const auto image = decode (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        if (c.transparent)
        {
            EXPECT_TRUE (image.hasAlphaChannel());
        }
    }
}

TEST (Resources, BackgroundIsOpaqueWithTickRingsCentredOnTheKnobs)
{
    const auto image = decode (BinaryData::background_png, BinaryData::background_pngSize);
    ASSERT_TRUE (image.isValid());

    // Counts every pixel with alpha below 255; the background has to cover the editor completely.
    int translucent = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            translucent += image.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ (translucent, 0);
    // The first and the last pixel (463, 552 in a 464 x 553 image) are both opaque black.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (463, 552), juce::Colour (0xff000000));

    struct Ring
    {
        int cx, cy;
        double innerRadius, outerRadius;
    };
    // Centres and inner and outer tick radii of the six knob scales, three large ones on one row
    // and three small ones below.
    const Ring rings[] = {{84, 266, 40, 45}, {232, 266, 40, 45}, {378, 266, 40, 45},
                          {85, 424, 20, 24}, {232, 424, 20, 24}, {378, 424, 20, 24}};
    // Returns a 3 x 3 box around the point at mid-radius at an angle measured clockwise from
    // straight up: sin gives x and minus cos gives y because image rows grow downward. Example:
    // the ring at (84, 266) with radii 40 and 45 at 0 degrees gives r 42.5 and point (84, 223.5),
    // floored to (84, 223), so the box starts at (83, 222).
    const auto probe = [&] (const Ring& ring, double degrees)
    {
        const double radians = degrees * juce::MathConstants<double>::pi / 180.0;
        const double r = 0.5 * (ring.innerRadius + ring.outerRadius);
        const int x = static_cast<int> (std::floor (ring.cx + r * std::sin (radians)));
        const int y = static_cast<int> (std::floor (ring.cy - r * std::cos (radians)));
        return juce::Rectangle<int> (x - 1, y - 1, 3, 3);
    };
    for (const auto& ring : rings)
    {
        SCOPED_TRACE (juce::String (ring.cx) + "," + juce::String (ring.cy));
        for (int k = 0; k <= 10; ++k)
        {
            // Eleven ticks from -130 to +130 degrees, 26 degrees apart; k = 5 points straight up.
            const double degrees = -130.0 + 26.0 * k;
            // Anti-aliasing leaves at least one fully covered pixel on a 2 px stroke.
            EXPECT_GT (countOf (image, probe (ring, degrees), tickGrey, 8), 0) << degrees;
            // Halfway between neighbouring ticks (13 degrees on) no tick colour may appear even at
            // the looser tolerance of 40; the last tick has no gap after it inside the scale.
            if (k < 10)
            {
                EXPECT_EQ (countOf (image, probe (ring, degrees + 13.0), tickGrey, 40), 0)
                    << degrees + 13.0;
            }
        }
        // The gap at the bottom of the scale, below the knob.
        EXPECT_EQ (countOf (image, probe (ring, 180.0), tickGrey, 40), 0);
    }
}

TEST (Resources, BackgroundCaptionsSitCentredUnderTheirRings)
{
    const auto image = decode (BinaryData::background_png, BinaryData::background_pngSize);
    ASSERT_TRUE (image.isValid());
    struct Caption
    {
        int centreX, top, bottom;
    };
    // The capitals span about 315..324 under the large knobs and 454..465 under the small ones;
    // one pixel of slack each way for the rasteriser's rounding.
    const Caption captions[] = {{84, 315, 324}, {232, 315, 324}, {378, 315, 324},
                                {85, 454, 465}, {232, 454, 465}, {378, 454, 465}};
    for (const auto& c : captions)
    {
        SCOPED_TRACE (c.centreX);
        // The search box is 144 px wide, centred on the caption, and reaches 12 px above and below
        // the allowed rows, so text that has drifted is still found and then fails the bounds
        // checks.
        const juce::Rectangle<int> area (c.centreX - 72, c.top - 12, 144, c.bottom - c.top + 24);
        const auto text = boundsOf (image, area, light, 6);
        ASSERT_FALSE (text.isEmpty());
        EXPECT_GE (text.getY(), c.top - 1);
        EXPECT_LE (text.getBottom(), c.bottom + 1);
        EXPECT_NEAR (text.getCentreX(), c.centreX, 2);
        // The width check keeps a few stray light pixels from passing as a caption.
        EXPECT_GT (text.getWidth(), 30);
    }
}

TEST (Resources, BackgroundEmblemFillsTheBottomLeftCorner)
{
    const auto image = decode (BinaryData::background_png, BinaryData::background_pngSize);
    ASSERT_TRUE (image.isValid());
    // Unlike boundsOf, right and bottom here are the last matching pixel itself, not one past it.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 495; y < 553; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A pixel counts as part of the emblem when its summed red, green and blue exceed 24,
            // anything brighter than near-black.
            if (c.getRed() + c.getGreen() + c.getBlue() > 24)
            {
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x);
                bottom = std::max (bottom, y);
            }
        }
    EXPECT_NEAR (left, 12, 1);
    EXPECT_NEAR (top, 496, 1);
    EXPECT_NEAR (right, 45, 1);
    EXPECT_NEAR (bottom, 537, 1);
    // The box from (12, 496), 34 x 42, covers the expected extent; blue and navy must both appear
    // in it.
    EXPECT_GT (countOf (image, {12, 496, 34, 42}, blue, 12), 10);
    EXPECT_GT (countOf (image, {12, 496, 34, 42}, navy, 4), 10);
}

TEST (Resources, TogglesAreNavySquaresWithAGreyFrameAndTheirLetter)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
        juce::Colour letter, otherLetter;
    };
    const Case cases[] = {
        {"solo off", BinaryData::solo_unchecked_png, BinaryData::solo_unchecked_pngSize, grey,
         light},
        {"solo on", BinaryData::solo_checked_png, BinaryData::solo_checked_pngSize, light, grey},
        {"mute off", BinaryData::mute_unchecked_png, BinaryData::mute_unchecked_pngSize, grey,
         light},
        {"mute on", BinaryData::mute_checked_png, BinaryData::mute_checked_pngSize, light, grey},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = decode (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        // An alpha below half at the corner pixel shows that the square's corners are rounded off.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << "rounded corner";
        // The middle of each edge, plus one pixel in from the top edge, lies on the grey frame.
        for (const auto& p : {juce::Point<int> (10, 0), {0, 10}, {19, 10}, {10, 19}, {10, 1}})
            EXPECT_TRUE (isClose (image.getPixelAt (p.x, p.y), grey, 2)) << p.toString();
        EXPECT_TRUE (isClose (image.getPixelAt (3, 3), navy, 2));
        const juce::Rectangle<int> interior (2, 2, 16, 16);
        // More than 8 pixels in the row's letter colour and none in the other state's, so swapped
        // on and off images fail.
        EXPECT_GT (countOf (image, interior, c.letter, 6), 8);
        EXPECT_EQ (countOf (image, interior, c.otherLetter, 6), 0);
    }
}

TEST (Resources, HelpImagesAreDiscsInAGreyRingOnBlack)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
        juce::Colour disc, mark;
    };
    const Case cases[] = {
        {"normal", BinaryData::help_button_png, BinaryData::help_button_pngSize, navy, grey},
        {"over", BinaryData::help_button_over_png, BinaryData::help_button_over_pngSize, blue,
         light},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = decode (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        // Unlike the toggles, the help images are opaque black in their corners rather than
        // transparent.
        for (const auto& p : {juce::Point<int> (0, 0), {19, 0}, {0, 19}, {19, 19}})
            EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xff000000)) << p.toString();
        // The ring is 2 px wide, just inside the edge: only the edge pixels blend with black.
        for (const auto& p : {juce::Point<int> (10, 1), {1, 10}, {18, 10}, {10, 18}})
            EXPECT_TRUE (isClose (image.getPixelAt (p.x, p.y), grey, 2)) << p.toString();
        EXPECT_TRUE (isClose (image.getPixelAt (4, 10), c.disc, 2));
        EXPECT_TRUE (isClose (image.getPixelAt (15, 10), c.disc, 2));
        // The mark is searched inside the 14 x 14 area within the ring; it must be centred on x =
        // 10 within a pixel and be at least 7 px tall.
        const auto mark = boundsOf (image, {3, 3, 14, 14}, c.mark, 6);
        ASSERT_FALSE (mark.isEmpty());
        EXPECT_NEAR (mark.getCentreX(), 10, 1);
        EXPECT_GE (mark.getHeight(), 7);
    }
}

TEST (Resources, PlugNameIsBlueWithNearWhiteDetailOnTransparency)
{
    const auto image = decode (BinaryData::plugname_png, BinaryData::plugname_pngSize);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (129, 13).getAlpha(), 0);
    const auto all = image.getBounds();
    EXPECT_GT (countOf (image, all, juce::Colour (0xff5252ff), 6), 100);
    EXPECT_GT (countOf (image, all, juce::Colour (0xffebf2fa), 6), 10);

    // Extent of the pixels more than a quarter opaque; its midpoint must lie near 65, the middle
    // of the 130 px width, so the name is centred.
    int left = INT_MAX, right = INT_MIN;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 64)
            {
                left = std::min (left, x);
                right = std::max (right, x + 1);
            }
    EXPECT_NEAR (0.5 * (left + right), 65.0, 1.5);
    EXPECT_GT (right - left, 80);
}

TEST (Resources, KnobFaceIsANavyDiscWithABlueRimAndAnUprightPointer)
{
    auto knob = juce::Drawable::createFromImageData (
        BinaryData::knob_svg, static_cast<size_t> (BinaryData::knob_svgSize));
    ASSERT_NE (knob, nullptr);
    // Measured in the drawable's own units, before any scaling.
    const auto bounds = knob->getDrawableBounds();
    // The stroked outline spans the box; JUCE flattens the ellipse into curves, which moves its
    // extent by about a thousandth of a unit.
    EXPECT_NEAR (bounds.getX(), 0.0f, 5e-3f);
    EXPECT_NEAR (bounds.getY(), 0.0f, 5e-3f);
    EXPECT_NEAR (bounds.getWidth(), 19.122824f, 5e-3f);
    EXPECT_NEAR (bounds.getHeight(), 19.052578f, 5e-3f);

    // Drawn the way a large knob draws it: fitted and centred into 72 x 72.
    juce::Image image (juce::Image::ARGB, 72, 72, true);
    {
        juce::Graphics g (image);
        // Centred placement keeps the aspect ratio; the face is slightly wider than tall, so it
        // spans the full 72 px across, which the rim probes at x = 1 and x = 70 rely on.
        knob->drawWithin (g, {0.0f, 0.0f, 72.0f, 72.0f}, juce::RectanglePlacement::centred, 1.0f);
    }
    // The element opacity 0.996 costs at most one step of each channel.
    EXPECT_TRUE (isClose (image.getPixelAt (36, 40), navy, 2));
    // Blue near the top centre and navy further down show the pointer standing upright above the
    // centre.
    EXPECT_TRUE (isClose (image.getPixelAt (35, 12), blue, 2)) << "pointer";
    EXPECT_TRUE (isClose (image.getPixelAt (36, 4), blue, 2)) << "pointer";
    EXPECT_TRUE (isClose (image.getPixelAt (35, 30), navy, 2)) << "below the pointer";
    EXPECT_TRUE (isClose (image.getPixelAt (1, 36), blue, 2)) << "rim, left";
    EXPECT_TRUE (isClose (image.getPixelAt (70, 36), blue, 2)) << "rim, right";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (71, 71).getAlpha(), 0);
}

TEST (Resources, FontsLoadAsTheirFamilies)
{
    struct Case
    {
        const char* data;
        int size;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        {BinaryData::fontbold_ttf, BinaryData::fontbold_ttfSize, "Open Sans", "Bold"},
        {BinaryData::fontregular_ttf, BinaryData::fontregular_ttfSize, "Open Sans", "Regular"},
        {BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize, "Roboto", "Bold"},
        {BinaryData::OpenSansExtraBold_ttf, BinaryData::OpenSansExtraBold_ttfSize, "Open Sans",
         "Extrabold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family + std::string (" ") + c.style);
        const auto typeface =
            juce::Typeface::createSystemTypefaceFor (c.data, static_cast<size_t> (c.size));
        // A null typeface means the bytes could not be read as a font.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        // A measured width over 20 at height 19 shows the typeface has glyphs that actually
        // advance for these characters.
        EXPECT_GT (juce::Font (typeface).withHeight (19.0f).getStringWidthFloat ("0.0 dB"), 20.0f);
    }
    // The two named in the editor keep the exact upstream files.
    EXPECT_EQ (BinaryData::RobotoBold_ttfSize, 306940);
    EXPECT_EQ (BinaryData::OpenSansExtraBold_ttfSize, 222584);
}

TEST (Resources, ManualIsACompletePdf)
{
    // The first five bytes must be the PDF header signature.
    const juce::String head (BinaryData::VT_manual_pdf, 5);
    EXPECT_EQ (head, "%PDF-");
    // The min keeps the tail window inside the data even for a resource shorter than 32 bytes.
    const int tail = std::min (BinaryData::VT_manual_pdfSize, 32);
    const juce::String end (BinaryData::VT_manual_pdf + BinaryData::VT_manual_pdfSize - tail,
                            static_cast<size_t> (tail));
    // The end-of-file marker must lie within the last 32 bytes, which a truncated file would lack.
    EXPECT_TRUE (end.contains ("%%EOF"));
    // A real manual with fonts and a figure, not an empty page.
    EXPECT_GT (BinaryData::VT_manual_pdfSize, 50000);
}

} // namespace
