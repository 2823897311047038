/*
 * Points an external Axis at a spectrum's frequency range and feeds it a fixed table of tick
 * frequencies and labels. init stores and styles the axis, and reset only changes the range, bin
 * count and rate. Both end in update, which rebuilds the tick pairs. Each tick keeps its frequency
 * text, and labels are blanked above getMaxShownHz, so the axis always receives numTicks pairs in
 * ascending frequency.
 */
#include "display/FreqAxis.h"

#include "display/Axis.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace trisep
{
namespace
{
struct FreqTick
{
    float hz;
    const char* label;
};

// Only the round frequencies carry label text; the rest pass an empty label.
constexpr FreqTick kTicks[FreqAxis::numTicks] = {
    {10.0f, ""},           {20.0f, ""},           {30.0f, ""},         {40.0f, ""},
    {50.0f, ""},           {60.0f, ""},           {70.0f, ""},         {80.0f, ""},
    {90.0f, ""},           {100.0f, "100Hz"},     {200.0f, ""},        {300.0f, ""},
    {400.0f, ""},          {500.0f, "500Hz"},     {600.0f, ""},        {700.0f, ""},
    {800.0f, ""},          {900.0f, ""},          {1000.0f, "1KHz"},   {2000.0f, "2KHz"},
    {3000.0f, ""},         {4000.0f, ""},         {5000.0f, "5KHz"},   {6000.0f, ""},
    {7000.0f, ""},         {8000.0f, ""},         {9000.0f, ""},       {10000.0f, "10KHz"},
    {20000.0f, "20KHz"},   {30000.0f, ""},        {40000.0f, "40KHz"}, {50000.0f, ""},
    {60000.0f, ""},        {70000.0f, ""},        {80000.0f, "80KHz"}, {90000.0f, ""},
    {100000.0f, "100Khz"}, {200000.0f, "200KHz"}, {300000.0f, ""}};

// %g with its default six significant digits writes these values without exponents: 100 becomes
// "100" and 300000 becomes "300000".
std::string formatG (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double)value);
    return text;
}
} // namespace

void FreqAxis::init (Axis* newAxis, int newBufferSize, float newSampleRate)
{
    axis = newAxis;
    bufferSize = newBufferSize;
    sampleRate = newSampleRate;
    // A null axis is accepted: styling is skipped and update returns at once.
    if (axis != nullptr)
    {
        axis->setScale (scaleKind, 0.0f, 0.5f * sampleRate);
        axis->setOffsets (0.0f, 0.0f);
        axis->setLineColour ({48, 48, 48, 255});
        axis->setLabelColour ({255, 255, 255, 255});
        axis->setLineWidth (1.25f);
    }
    update();
}

void FreqAxis::reset (int newBufferSize, float newSampleRate)
{
    bufferSize = newBufferSize;
    sampleRate = newSampleRate;
    // Only the range changes, and the scale kind, offsets, colours and line width set in init
    // stay.
    if (axis != nullptr)
        axis->setRange (0.0f, 0.5f * sampleRate);
    update();
}

float FreqAxis::getMaxShownHz() const noexcept
{
    // The highest bin's frequency as the analysis reports it; a bin count below 1 cannot come
    // from an analyser, so it falls back to Nyquist.
    if (bufferSize < 1)
        return 0.5f * sampleRate;
    // For example, 44100 Hz with 2048 bins gives 21.53 * 1024 = 22050 Hz, and 32000 Hz with 1024
    // bins gives 16000 Hz. An odd bin count drops the remainder of bufferSize / 2, which lands
    // slightly below Nyquist.
    return (sampleRate / (float)bufferSize) * (float)(bufferSize / 2);
}

void FreqAxis::update()
{
    if (axis == nullptr)
        return;
    const float maxShown = getMaxShownHz();
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve (numTicks);
    for (const auto& tick : kTicks)
    {
        // At 44100 Hz with 2048 bins, the 20 kHz label stays and every label from 40 kHz upward is
        // blanked.
        const bool shown = tick.hz >= 0.0f && tick.hz <= maxShown;
        pairs.emplace_back (formatG (tick.hz), shown ? tick.label : "");
    }
    axis->setData (pairs);
}
} // namespace trisep
