/*
 * Creates scratch files that have no name in the file system: an O_TMPFILE file where the system
 * allows it, else a mkostemp file unlinked at once, with reopenable ones named through
 * /proc/self/fd while their descriptor stays open.
 */
#include "audiofile/ScratchFiles.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace trisep::scratch_files
{

int createNameless (const juce::File& folder, const char* prefix)
{
    const auto path = folder.getFullPathName().toStdString();
    int fd = -1;
#ifdef O_TMPFILE
    // O_TMPFILE takes the folder itself as the path and creates an unnamed file inside it.
    fd = ::open (path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0)
    {
        // No O_TMPFILE on this file system: a unique name, unlinked as soon as it exists.
        std::string name = path + "/" + prefix + "XXXXXX";
        fd = ::mkostemp (name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink (name.c_str());
    }
    return fd;
}

int createReopenable (const juce::File& folder, const char* prefix, juce::File& path)
{
    const int fd = createNameless (folder, prefix);
    if (fd >= 0)
        path = juce::File ("/proc/self/fd/" + juce::String (fd));
    return fd;
}

juce::File temporaryFolder()
{
    const char* tmp = std::getenv ("TMPDIR");
    // An empty TMPDIR counts as unset.
    return juce::File ((tmp != nullptr && *tmp != 0) ? juce::String (tmp) : juce::String ("/tmp"));
}

} // namespace trisep::scratch_files
