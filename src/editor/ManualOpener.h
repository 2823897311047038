#pragma once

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
// The opener does not stay a child of the host: a short-lived intermediate process starts it
// and exits at once, so the opener belongs to the system's reaper from the start and never
// lingers as a zombie, whether it ends before the editor closes, after it, or after the host
// has unloaded the plug-in. Its exit status comes back through a pipe, read without blocking.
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
        // input and output on /dev/null.
        juce::String openerCommand = "xdg-open";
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
    // Read end of the pipe that carries one opener's exit status.
    struct Launch
    {
        int statusFd = -1;
    };

    // Starts the opener on the file; returns its launch, or statusFd -1 if it could not start.
    Launch start (const juce::File& file) const;
    void timerCallback() override;

    Options options;
    std::vector<Launch> running;
};

} // namespace trisep
