/*
 * Writes a new private copy of the manual under a random name, hands it to the platform launcher,
 * then watches each started opener from a timer until it reports an exit status. open() appends
 * each successful launch to running and starts a 50 ms timer. timerCallback polls every entry,
 * releases and erases the finished ones, stops the timer when none remain, and calls showFailure
 * once for each non-zero status. The destructor releases the launches without waiting, so openers
 * still running outlive the object.
 */
#include "editor/ManualOpener.h"

#include "BinaryData.h"

namespace trisep
{

juce::File writeManualFile (const juce::File& directory, const void* data, size_t numBytes)
{
    if (data == nullptr || !directory.isDirectory())
        return {};

    auto& random = juce::Random::getSystemRandom();
    // Only a taken name leads to another try; after 100 taken names in a row the loop gives up
    // with an invalid File.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name =
            "temp_" + juce::String::toHexString (random.nextInt64()) + ".embedded_pdf.pdf";
        const auto file = directory.getChildFile (name);
        switch (manual_launch::createPrivateFile (file, data, numBytes))
        {
        case manual_launch::Created::ok:
            return file;
        case manual_launch::Created::nameTaken:
            continue;
        case manual_launch::Created::failed:
            // Any other creation error ends the attempt at once, and createPrivateFile has already
            // removed anything it wrote.
            return {};
        }
    }
    return {};
}

void showManualFailureAlert()
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Error")
                                      .withMessage ("Failed to open the PDF.")
                                      .withButton ("OK"),
                                  std::function<void (int)>());
}

ManualOpener::ManualOpener() : ManualOpener (Options()) {}

ManualOpener::ManualOpener (Options o) : options (std::move (o))
{
    if (options.data == nullptr)
    {
        options.data = BinaryData::VT_manual_pdf;
        options.numBytes = (size_t)BinaryData::VT_manual_pdfSize;
    }
}

ManualOpener::~ManualOpener()
{
    stopTimer();
    // The openers go on by themselves.
    for (auto& launch : running)
        manual_launch::release (launch);
}

void ManualOpener::open()
{
    const auto file = writeManualFile (options.directory, options.data, options.numBytes);
    // An invalid File means writing failed; the unstarted Launch then takes the same failure path
    // as a launcher that could not start.
    const auto launch = file == juce::File() ? manual_launch::Launch{}
                                             : manual_launch::start (options.openerCommand, file);
    if (!launch.started())
    {
        if (options.showFailure)
            options.showFailure();
        return;
    }
    running.push_back (launch);
    // Restarting a timer that is already running only resets its countdown, so several clicks
    // share one timer.
    startTimer (50);
}

void ManualOpener::timerCallback()
{
    int failures = 0;

    for (auto it = running.begin(); it != running.end();)
    {
        const auto code = manual_launch::poll (*it);
        if (!code)
        {
            ++it;
            continue;
        }
        if (*code != 0)
            ++failures;
        manual_launch::release (*it);
        it = running.erase (it);
    }

    if (running.empty())
        stopTimer();

    // Failures are counted during the loop and reported afterwards, once each: two launches
    // failing in the same tick give two calls.
    for (int i = 0; i < failures; ++i)
        if (options.showFailure)
            options.showFailure();
}

} // namespace trisep
