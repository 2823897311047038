#include "editor/ManualOpener.h"

#include "BinaryData.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trisep
{

namespace
{
bool writeAll (int fd, const char* bytes, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        bytes += written;
        numBytes -= (size_t)written;
    }
    return true;
}
} // namespace

juce::File writeManualFile (const juce::File& directory, const void* data, size_t numBytes)
{
    if (data == nullptr || !directory.isDirectory())
        return {};

    auto& random = juce::Random::getSystemRandom();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name =
            "temp_" + juce::String::toHexString (random.nextInt64()) + ".embedded_pdf.pdf";
        const auto file = directory.getChildFile (name);
        const int fd = ::open (file.getFullPathName().toRawUTF8(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }

        const bool complete = writeAll (fd, static_cast<const char*> (data), numBytes);
        // close can report a delayed write error (for example on a network folder).
        const bool closed = ::close (fd) == 0;
        if (complete && closed)
            return file;

        ::unlink (file.getFullPathName().toRawUTF8());
        return {};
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
}

void ManualOpener::open()
{
    const auto file = writeManualFile (options.directory, options.data, options.numBytes);
    if (file == juce::File())
    {
        if (options.showFailure)
            options.showFailure();
        return;
    }

    // An argument list is executed directly: no shell sees the file name.
    auto process = std::make_unique<juce::ChildProcess>();
    if (!process->start (juce::StringArray{options.openerCommand, file.getFullPathName()}, 0))
    {
        if (options.showFailure)
            options.showFailure();
        return;
    }

    running.push_back ({std::move (process), juce::Time::getMillisecondCounter()});
    startTimer (50);
}

void ManualOpener::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    int failures = 0;

    for (auto it = running.begin(); it != running.end();)
    {
        if (it->process->isRunning())
        {
            ++it;
            continue;
        }
        // An opener that could not be executed exits with a non-zero status too.
        const bool inTime = now - it->startMs <= (juce::uint32)options.watchTimeMs;
        if (inTime && it->process->getExitCode() != 0)
            ++failures;
        it = running.erase (it);
    }

    if (running.empty())
        stopTimer();

    for (int i = 0; i < failures; ++i)
        if (options.showFailure)
            options.showFailure();
}

} // namespace trisep
