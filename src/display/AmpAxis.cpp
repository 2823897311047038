/*
 * Builds the decibel ticks of an Axis: init styles the axis with an identity scale over
 * minDB..maxDB, then update turns each tick into a (value text, label) pair that Axis::setData
 * places.
 */
#include "display/AmpAxis.h"

#include "display/Axis.h"
#include "display/Scale.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace trisep
{
namespace
{
// The float nearest 4/464: labels sit 4 pixels from the left edge of the 464-pixel view.
constexpr float kLabelOffsetX = 0.008620689623057842f;
} // namespace

void AmpAxis::init (Axis* newAxis, float newMinDB, float newMaxDB)
{
    axis = newAxis;
    minDB = newMinDB;
    maxDB = newMaxDB;
    if (axis != nullptr)
    {
        axis->setScale (ScaleKind::Identity, minDB, maxDB);
        axis->setOffsets (kLabelOffsetX, 0.0f);
        axis->setLineColour ({48, 48, 48, 255});
        axis->setLabelColour ({255, 255, 255, 255});
        axis->setLineWidth (1.25f);
    }
    update();
}

void AmpAxis::update()
{
    if (axis == nullptr)
        return;
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve (numTicks);
    for (int i = 0; i < numTicks; ++i)
    {
        // Tick i sits at -160 + 20i dB: i = 0 gives -160, i = 10 gives 40.
        const int db = -160 + 20 * i;
        char value[16];
        std::snprintf (value, sizeof (value), "%g", (double)db);
        // An out-of-range tick keeps its position with a blank label; -80 dB does so under the
        // default -60..0 range.
        const bool inRange = (float)db >= minDB && (float)db <= maxDB;
        pairs.emplace_back (value, inRange ? std::string (value) + "dB" : std::string (" "));
    }
    axis->setData (pairs);
}
} // namespace trisep
