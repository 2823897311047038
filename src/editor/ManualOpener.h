#pragma once

#include "editor/ManualLaunch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace trisep
{

// Writes the embedded user manual to a new private file in a folder. The name is "temp_", a
// random hexadecimal number, then ".embedded_pdf.pdf"; the file is created exclusively, without
// following a symbolic link, readable by the owner only, and every byte is checked. Returns the
// file, or an invalid File (nothing left behind) on any failure. Any thread.
juce::File writeManualFile (const juce::File& directory, const void* data, size_t numBytes);

// Shows the asynchronous warning "Failed to open the PDF." titled "Error". Message thread.
void showManualFailureAlert();

// Opens the user manual in the desktop's PDF viewer, as the help button asks. Owned by the
// editor; message thread only.
//
// The opener runs on its own and is never waited for (manual_launch: on Linux it does not even
// stay a child of the host); its exit status is polled without blocking.
//
// A non-zero exit shows the alert however late it comes (a desktop may take many seconds to
// give up), as long as the editor is open. The limit: an opener that fails after its editor has
// closed can no longer tell anyone; the next click tries again.
class ManualOpener : private juce::Timer
{
public:
    // Where the copy goes, what opens it and how a failure is shown; tests replace them.
    struct Options
    {
        // Folder of the written copies.
        juce::File directory = juce::File::getSpecialLocation (juce::File::tempDirectory);
        // Program started with the file as its only argument, without a shell, with standard
        // input and output on /dev/null; empty for the shell's association (Windows only).
        juce::String openerCommand = manual_launch::defaultOpenerCommand();
        // Called once per failed attempt.
        std::function<void()> showFailure = showManualFailureAlert;
        // The document written; the embedded manual when null.
        const void* data = nullptr;
        // Bytes of data.
        size_t numBytes = 0;
    };

    // Opens with the default options.
    ManualOpener();
    // Opens with the given options.
    explicit ManualOpener (Options options);
    // Stops watching; openers still running go on and are reaped by the system. Never waits.
    ~ManualOpener() override;

    // Writes a new copy and starts the opener on it; failures show the alert (the failure of
    // a started opener once it has exited non-zero or could not be executed).
    void open();

    // Openers started and not yet finished.
    int getNumRunningOpeners() const noexcept { return (int)running.size(); }

private:
    void timerCallback() override;

    Options options;
    std::vector<manual_launch::Launch> running;
};

} // namespace trisep
