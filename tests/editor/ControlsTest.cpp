/*
 * Tests the editor's small controls on their own, outside any editor. Tooltip placement and size
 * go through CustomLookAndFeel's static placer and getTooltipBounds, and tooltip drawing is
 * checked by rendering into an image. Bitmap check boxes are driven by synthetic mouse events.
 * Their attachments are driven by parameter changes made on the message thread and on a second
 * thread; a change from the second thread waits until applyPendingChange runs. Font registry
 * handling, the help button and the plug-in name image complete the set.
 */
#include "BinaryData.h"
#include "BitmapCheckBox.h"
#include "BitmapCheckBoxAttachment.h"
#include "CustomLookAndFeel.h"
#include "FontRegistry.h"
#include "HelpButton.h"
#include "PlugNameComponent.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace trisep;

namespace
{
// Builds a one-click mouse event at the given position in c's coordinates, with c as both the
// event and the originating component. Times and modifiers are left empty, so the same event
// serves for enter, exit and up.
juce::MouseEvent clickOn (juce::Component& c, juce::Point<float> at = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, {}, {}, {},
                             {}, {}, &c, &c, juce::Time(), {}, juce::Time(), 1, false);
}

// One placement case: the mouse position, the box the placer must return, and the parent area. The
// area defaults to 1000 x 800 at the origin, whose centre is (500, 400).
struct TooltipCase
{
    juce::Point<int> mouse;
    juce::Rectangle<int> expected;
    juce::Rectangle<int> area{0, 0, 1000, 800};
};

void PrintTo (const TooltipCase& c, std::ostream* os)
{
    *os << "mouse " << c.mouse.x << "," << c.mouse.y << " in " << c.area.toString();
}

class TooltipPlacement : public ::testing::TestWithParam<TooltipCase>
{
};

// A 100 x 20 text gives a 124 x 40 box.
TEST_P (TooltipPlacement, OpensAwayFromTheCentre)
{
    const auto c = GetParam();
    EXPECT_EQ (CustomLookAndFeel::placeTooltip (100.0f, 20.0f, c.mouse, c.area), c.expected);
}

// With the mouse in the left half, the box starts 24 px right of it; in the right half, the box
// ends 12 px left of it. In the upper half the box starts 6 px below the mouse; in the lower half
// it ends 6 px above. At (900, 700): x = 900 - 12 - 124 = 764 and y = 700 - 6 - 40 = 654. In the
// last case the centre is (1100, 550), so x = 1120 - 12 - 124 = 984 lies left of the area and
// moves to 1000.
INSTANTIATE_TEST_SUITE_P (
    Tooltips, TooltipPlacement,
    ::testing::Values (
        TooltipCase{{100, 100}, {124, 106, 124, 40}}, TooltipCase{{900, 100}, {764, 106, 124, 40}},
        TooltipCase{{100, 700}, {124, 654, 124, 40}}, TooltipCase{{900, 700}, {764, 654, 124, 40}},
        // Exactly on the centre counts as the left and upper half.
        TooltipCase{{500, 400}, {524, 406, 124, 40}}, TooltipCase{{500, 790}, {524, 744, 124, 40}},
        // Pushed back inside a small parent area; the area's origin counts.
        TooltipCase{{60, 10}, {76, 16, 124, 40}, {0, 0, 200, 100}},
        TooltipCase{{1120, 520}, {1000, 526, 124, 40}, {1000, 500, 200, 100}}));

// The width grows with the measured text while the height stays one line. The position follows the
// placeTooltip rule: at (100, 100) the box starts at (124, 106), and at (900, 700) its right edge
// sits 12 px left of the mouse.
TEST (Tooltip, BoundsFollowTheTextWidth)
{
    CustomLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    const auto shortBox = lf.getTooltipBounds ("Mute", {100, 100}, area);
    const auto longBox =
        lf.getTooltipBounds ("Wet Limit Frequency - Signal is untouched before", {100, 100}, area);
    EXPECT_GT (longBox.getWidth(), shortBox.getWidth() + 200);
    EXPECT_EQ (shortBox.getHeight(), longBox.getHeight());
    // One 16 px line plus 20 px of padding and margins.
    EXPECT_GE (shortBox.getHeight(), 36);
    EXPECT_LE (shortBox.getHeight(), 42);
    EXPECT_EQ (shortBox.getPosition(), juce::Point<int> (124, 106));
    EXPECT_EQ (lf.getTooltipBounds ("Mute", {900, 700}, area).getRight(), 900 - 12);
}

// Opposite corner pixels must show the border colour and a pixel just inside must show the fill.
// Text is found by scanning the middle row for any pixel within 30 of the text colour, because
// anti-aliasing rules out exact matches.
TEST (Tooltip, DrawsNavyBoxWithGreyBorder)
{
    CustomLookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    juce::Graphics g (image);
    lf.drawTooltip (g, "Solo sines", 120, 40);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (119, 39), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colour (0xff19193b));

    bool hasText = false;
    for (int x = 2; x < 118; ++x)
        hasText =
            hasText || trisep::test::near (image.getPixelAt (x, 20), juce::Colour (0xffd1d8df), 30);
    EXPECT_TRUE (hasText);
}

// The process-wide registry must already hold the embedded faces when getInstance returns. Each
// face must keep the requested height and differ from the default sans serif face.
TEST (Fonts, EmbeddedFontsAreRegisteredAndUnknownNamesFallBack)
{
    auto& registry = FontRegistry::getInstance();
    for (const char* name : {"Font-Bold", "OpenSans-ExtraBold", "Roboto-Bold", "Font-Regular"})
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (registry.hasFont (name));
        const auto font = registry.getFont (name, 19.0f);
        EXPECT_FLOAT_EQ (font.getHeight(), 19.0f);
        EXPECT_NE (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }

    // An unknown name ignores the requested 30 and gives the default sans serif face at height 14.
    const auto fallback = registry.getFont ("No-Such-Font", 30.0f);
    EXPECT_FLOAT_EQ (fallback.getHeight(), 14.0f);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (Fonts, UndecodableDataStoresNothingAndAddingReplaces)
{
    // A local registry, so the faces added here never reach the shared instance that the other
    // tests use.
    FontRegistry registry;
    const char garbage[] = "this is not a font";
    // Neither unreadable bytes nor a null pointer with a non-zero size may leave an entry under
    // the name.
    registry.addFont ("Broken", garbage, sizeof (garbage));
    registry.addFont ("Null", nullptr, 10);
    EXPECT_FALSE (registry.hasFont ("Broken"));
    EXPECT_FALSE (registry.hasFont ("Null"));

    registry.addFont ("Face", BinaryData::RobotoBold_ttf, (size_t)BinaryData::RobotoBold_ttfSize);
    const auto first = registry.getFont ("Face", 12.0f).getTypefaceName();
    // Adding under a name that is already present replaces the face, so the typeface name read
    // back changes.
    registry.addFont ("Face", BinaryData::OpenSansExtraBold_ttf,
                      (size_t)BinaryData::OpenSansExtraBold_ttfSize);
    EXPECT_NE (registry.getFont ("Face", 12.0f).getTypefaceName(), first);
}

BitmapCheckBox makeSoloBox()
{
    return BitmapCheckBox (BinaryData::solo_unchecked_png,
                           (size_t)BinaryData::solo_unchecked_pngSize, BinaryData::solo_checked_png,
                           (size_t)BinaryData::solo_checked_pngSize);
}

// A mouse-up toggles the box and calls onStateChange with the new state. setState changes the
// state and the picture but calls nothing, so updates made in code never look like user clicks.
TEST (CheckBox, ClickTogglesAndReportsButSettingDoesNotReport)
{
    auto box = makeSoloBox();
    box.setSize (20, 20);
    ASSERT_TRUE (box.uncheckedImage.isValid());
    ASSERT_TRUE (box.checkedImage.isValid());
    // Rendered while off, for comparison after setState(true). More than 5 differing pixels out of
    // 400 shows that the checked image is drawn.
    const auto offPicture = trisep::test::render (box);

    std::vector<bool> reported;
    box.onStateChange = [&] (bool on) { reported.push_back (on); };

    // The release position plays no part: released outside still toggles.
    box.mouseUp (clickOn (box, {50.0f, -30.0f}));
    EXPECT_TRUE (box.getState());
    box.mouseUp (clickOn (box));
    EXPECT_FALSE (box.getState());
    EXPECT_EQ (reported, (std::vector<bool>{true, false}));

    box.setState (true);
    EXPECT_TRUE (box.getState());
    EXPECT_EQ (reported.size(), 2u);

    const auto onPicture = trisep::test::render (box);
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            differing += onPicture.getPixelAt (x, y) != offPicture.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 5);
}

// Counts every value change of a parameter, whoever made it.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Atomic, because parameterValueChanged runs on whichever thread changed the value.
    std::atomic<int> changes{0};
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
};

// At construction the attachment copies the parameter's value into the box; with the test host's
// layout this leaves soloNoise on and muteNoise off. Each click then sets the parameter exactly
// once, first to 1 and then back to 0.
TEST (CheckBoxAttachment, ShowsTheInitialValueAndSendsClicksOnce)
{
    trisep::test::ParameterHost host;
    auto solo = makeSoloBox();
    auto mute = makeSoloBox();
    BitmapCheckBoxAttachment soloAttachment (host.parameters, "soloNoise", solo);
    BitmapCheckBoxAttachment muteAttachment (host.parameters, "muteNoise", mute);
    EXPECT_TRUE (solo.getState());
    EXPECT_FALSE (mute.getState());

    ChangeCounter counter;
    auto* parameter = host.parameters.getParameter ("muteNoise");
    parameter->addListener (&counter);
    mute.mouseUp (clickOn (mute));
    // One change: the parameter's echo to the attachment must not send it back again.
    EXPECT_EQ (counter.changes.load(), 1);
    EXPECT_EQ (parameter->getValue(), 1.0f);
    EXPECT_TRUE (mute.getState());

    mute.mouseUp (clickOn (mute));
    EXPECT_EQ (counter.changes.load(), 2);
    EXPECT_EQ (parameter->getValue(), 0.0f);
    parameter->removeListener (&counter);
}

// A change made on the message thread reaches the box at once through setState, so onStateChange
// stays silent.
TEST (CheckBoxAttachment, ChangesFromTheMessageThreadShowAtOnce)
{
    trisep::test::ParameterHost host;
    auto box = makeSoloBox();
    BitmapCheckBoxAttachment attachment (host.parameters, "muteNoise", box);
    int reported = 0;
    box.onStateChange = [&] (bool) { ++reported; };

    host.parameters.getParameter ("muteNoise")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (box.getState());
    EXPECT_EQ (reported, 0);
}

// A change made on another thread is only recorded, and the box keeps its state until
// applyPendingChange runs. That call then applies only the last of the thousand values, without
// calling onStateChange.
TEST (CheckBoxAttachment, ChangesFromAnotherThreadWaitForTheMessageThread)
{
    trisep::test::ParameterHost host;
    auto box = makeSoloBox();
    BitmapCheckBoxAttachment attachment (host.parameters, "muteNoise", box);
    std::atomic<int> reported{0};
    box.onStateChange = [&] (bool) { ++reported; };
    auto* parameter = host.parameters.getParameter ("muteNoise");

    // Automation: many flips, ending on.
    std::thread automation (
        [parameter]
        {
            for (int i = 0; i < 1000; ++i)
                parameter->setValueNotifyingHost ((i % 2) == 0 ? 0.0f : 1.0f);
        });
    automation.join();

    EXPECT_FALSE (box.getState());
    attachment.applyPendingChange();
    EXPECT_TRUE (box.getState());
    EXPECT_EQ (reported.load(), 0);
    EXPECT_EQ (parameter->getValue(), 1.0f);

    // Nothing pending: applying again changes nothing even if the box was changed by hand.
    box.setState (false);
    attachment.applyPendingChange();
    EXPECT_FALSE (box.getState());
}

// A NaN leaves the box as it was on both paths: when set on the message thread, and when left
// pending from another thread and applied later.
TEST (CheckBoxAttachment, NaNFromTheHostKeepsTheBoxState)
{
    trisep::test::ParameterHost host;
    auto box = makeSoloBox();
    BitmapCheckBoxAttachment attachment (host.parameters, "muteNoise", box);
    auto* parameter = host.parameters.getParameter ("muteNoise");
    const float nan = std::numeric_limits<float>::quiet_NaN();

    parameter->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (box.getState());
    parameter->setValueNotifyingHost (nan);
    EXPECT_TRUE (box.getState());

    parameter->setValueNotifyingHost (1.0f);
    std::thread automation ([parameter, nan] { parameter->setValueNotifyingHost (nan); });
    automation.join();
    attachment.applyPendingChange();
    EXPECT_TRUE (box.getState());
}

// With a name the host does not know, the attachment does nothing. The box keeps its state and
// still toggles on click, applyPendingChange finds nothing to apply, and no parameter changes.
TEST (CheckBoxAttachment, UnknownParameterLeavesTheBoxAlone)
{
    trisep::test::ParameterHost host;
    auto box = makeSoloBox();
    box.setState (true);
    BitmapCheckBoxAttachment attachment (host.parameters, "noSuchParameter", box);
    EXPECT_TRUE (box.getState());
    box.mouseUp (clickOn (box));
    EXPECT_FALSE (box.getState());
    attachment.applyPendingChange();
    EXPECT_FALSE (box.getState());
    EXPECT_FALSE (host.parameters.getParameter ("muteNoise")->getValue() > 0.5f);
}

// Samples pixel (10, 14) of a 20 x 20 render. Entering must raise its blue channel by more than
// 100, and exiting must restore it exactly. The mouse-up at (80, 80) lies outside the button and
// still counts as a click.
TEST (HelpButton, ShowsTheOverImageAndClicksAnywhere)
{
    HelpButton button;
    button.setSize (20, 20);
    ASSERT_TRUE (button.normalImage.isValid());
    ASSERT_TRUE (button.overImage.isValid());
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // The discs are navy normally and blue under the mouse.
    const auto centreOf = [&] { return trisep::test::render (button).getPixelAt (10, 14); };
    const auto normal = centreOf();
    button.mouseEnter (clickOn (button));
    EXPECT_TRUE (button.isMouseOver());
    const auto over = centreOf();
    button.mouseExit (clickOn (button));
    EXPECT_FALSE (button.isMouseOver());
    EXPECT_EQ (centreOf(), normal);
    EXPECT_GT (over.getBlue(), normal.getBlue() + 100);

    button.mouseUp (clickOn (button, {80.0f, 80.0f}));
    EXPECT_EQ (clicks, 1);
}

// The component takes its 130 x 14 size from its image at construction, with no setSize call.
TEST (PlugName, TakesTheImageSize)
{
    PlugNameComponent name;
    EXPECT_EQ (name.getWidth(), 130);
    EXPECT_EQ (name.getHeight(), 14);
}

} // namespace
