#include "audiofile/FileSystem.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace trisep::file_system
{

const char* folderSeparators()
{
    return "/";
}

bool isRootedPath (const juce::String& path)
{
    return path.startsWithChar ('/');
}

const char* streamKindOf (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode) ||
        S_ISDIR (info.st_mode))
        return nullptr;
    return S_ISFIFO (info.st_mode) ? "a pipe" : S_ISSOCK (info.st_mode) ? "a socket" : "a device";
}

juce::int64 freeBytes (const juce::File& folder)
{
    struct statvfs fs
    {
    };
    if (::statvfs (folder.getFullPathName().toRawUTF8(), &fs) != 0)
        return -1;
    return (juce::int64)fs.f_bavail * (juce::int64)fs.f_frsize;
}

bool removeEmptyFolder (const juce::File& folder)
{
    // rmdir refuses a folder with anything in it, hidden files included.
    return ::rmdir (folder.getFullPathName().toRawUTF8()) == 0;
}

} // namespace trisep::file_system
