#include "audiofile/ScratchFiles.h"

#include "audiofile/InterruptCleanup.h"
#include "audiofile/WindowsErrors.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <random>
#include <vector>

namespace trisep::scratch_files
{

namespace
{
juce::String randomSuffix()
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick (0, (int)sizeof (alphabet) - 2);
    juce::String suffix;
    for (int i = 0; i < 6; ++i)
        suffix += juce::String::charToString ((juce::juce_wchar)alphabet[pick (generator)]);
    return suffix;
}

// Creates a hidden file under a fresh name in `folder`; the others may open and delete it while
// it is open (the interruption handler deletes it from another thread). A C runtime descriptor
// in binary mode, or -1 with errno set.
int createHidden (const juce::File& folder, const char* prefix, DWORD flags, juce::File& path)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        path = folder.getChildFile (juce::String (prefix) + randomSuffix());
        const HANDLE h = ::CreateFileW (
            path.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | flags, nullptr);
        if (h == INVALID_HANDLE_VALUE)
        {
            const auto error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            errno = errnoOf (error);
            return -1;
        }
        const int fd = ::_open_osfhandle ((intptr_t)h, _O_BINARY);
        if (fd < 0)
        {
            ::CloseHandle (h);
            errno = EMFILE;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The reopenable files of this process, removed when it ends (JUCE's readers have closed them
// by then) and, through InterruptCleanup, when it is interrupted.
struct Reopenables
{
    std::mutex lock;
    std::vector<juce::File> files;

    ~Reopenables()
    {
        for (const auto& f : files)
            ::DeleteFileW (f.getFullPathName().toWideCharPointer());
    }
};

Reopenables& reopenables()
{
    static Reopenables r;
    return r;
}
} // namespace

int createNameless (const juce::File& folder, const char* prefix)
{
    juce::File path;
    return createHidden (folder, prefix, FILE_FLAG_DELETE_ON_CLOSE, path);
}

int createReopenable (const juce::File& folder, const char* prefix, juce::File& path)
{
    // Not deleted on close: a file marked so can be opened again only by openers that share
    // deletion, which JUCE's file streams do not.
    auto& r = reopenables();
    const std::lock_guard<std::mutex> hold (r.lock);
    const int fd = createHidden (folder, prefix, 0, path);
    if (fd >= 0)
    {
        r.files.push_back (path);
        InterruptCleanup::remember (path.getFullPathName().toRawUTF8());
    }
    return fd;
}

juce::File temporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

} // namespace trisep::scratch_files
