#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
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
class ManualOpener : private juce::Timer
{
public:
    // Where the copy goes, what opens it and how a failure is shown; tests replace them.
    struct Options
    {
        // Folder of the written copies.
        juce::File directory = juce::File::getSpecialLocation (juce::File::tempDirectory);
        // Program started with the file as its only argument, without a shell.
        juce::String openerCommand = "xdg-open";
        // Called once per failed attempt.
        std::function<void()> showFailure = showManualFailureAlert;
        // The document written; the embedded manual when null.
        const void* data = nullptr;
        // Bytes of data.
        size_t numBytes = 0;
        // How long an opener's exit status still counts as the answer, in milliseconds. An
        // opener that is still running then is taken to be showing the document.
        int watchTimeMs = 10000;
    };

    // Opens with the default options.
    ManualOpener();
    // Opens with the given options.
    explicit ManualOpener (Options options);
    ~ManualOpener() override;

    // Writes a new copy and starts the opener on it; failures show the alert (the failure of
    // a started opener only once it has exited non-zero).
    void open();

    // Openers started and not yet finished.
    int getNumRunningOpeners() const noexcept { return (int)running.size(); }

private:
    struct Launch
    {
        std::unique_ptr<juce::ChildProcess> process;
        juce::uint32 startMs = 0;
    };

    void timerCallback() override;

    Options options;
    std::vector<Launch> running;
};

} // namespace trisep
