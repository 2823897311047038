#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace trisep::test;

namespace
{
juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}

/** Renders `in.wav` to `out.wav` in `scratch`, the reference every other target is held to. */
juce::MemoryBlock renderToPlainFile (const ScratchFolder& scratch)
{
    const auto run = runTrisep ({"render", "-q", "in.wav", "-o", "plain.wav"}, scratch.get());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    return readBytes (scratch / "plain.wav");
}

bool isSymlink (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

TEST (OutputTarget, ASymbolicLinkIsWrittenThroughAndStaysALink)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, 44100.0, 0.3), 44100.0);
    const auto expected = renderToPlainFile (scratch);

    ASSERT_TRUE ((scratch / "real").createDirectory());
    ASSERT_TRUE ((scratch / "real/target.wav").replaceWithText ("old contents"));
    ASSERT_EQ (::symlink ("real/target.wav", (scratch / "link.wav").getFullPathName().toRawUTF8()),
               0);

    const auto refused = runTrisep ({"render", "-q", "in.wav", "-o", "link.wav"}, scratch.get());
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_NE (refused.err.find ("already exists"), std::string::npos) << refused.err;
    EXPECT_EQ ((scratch / "real/target.wav").loadFileAsString(), "old contents");

    const auto run =
        runTrisep ({"render", "-q", "--force", "in.wav", "-o", "link.wav"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (isSymlink (scratch / "link.wav")) << "the link itself must survive";
    EXPECT_EQ (readBytes (scratch / "real/target.wav"), expected);
    EXPECT_EQ ((scratch / "real").getNumberOfChildFiles (juce::File::findFiles, "*"), 1)
        << "no temporary file may be left beside the link's target";
}

TEST (OutputTarget, APipeReceivesTheStreamInPlace)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (2, 44100.0, 0.3), 44100.0);
    const auto expected = renderToPlainFile (scratch);

    const auto fifo = scratch / "pipe";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // A read end that never reads keeps the pipe reachable through /proc even if a regression
    // replaced its name, so the reader below can always be released.
    const int keepOpen = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (keepOpen, 0);
    auto reader = std::async (std::launch::async,
                              [&]
                              {
                                  juce::MemoryBlock received;
                                  const int fd =
                                      ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY);
                                  char chunk[8192];
                                  for (ssize_t n; (n = ::read (fd, chunk, sizeof chunk)) > 0;)
                                      received.append (chunk, (size_t)n);
                                  ::close (fd);
                                  return received;
                              });
    const auto run = runTrisep ({"render", "-q", "--force", "in.wav", "-o", "pipe"}, scratch.get());
    // Be a writer that connects and leaves, so the reader sees the end of the stream whether
    // or not trisep wrote into the pipe.
    const auto sameFifo = "/proc/self/fd/" + std::to_string (keepOpen);
    if (const int fd = ::open (sameFifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
        ::close (fd);
    const auto received = reader.get();
    ::close (keepOpen);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    struct stat info
    {
    };
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the pipe must not be replaced by a file";

    // A stream cannot seek back to patch the header, so only the audio data must match, and
    // nothing may follow it.
    ASSERT_EQ (received.getSize(), expected.getSize());
    const size_t headerBytes = 128;
    EXPECT_EQ (std::memcmp (static_cast<const char*> (received.getData()) + headerBytes,
                            static_cast<const char*> (expected.getData()) + headerBytes,
                            expected.getSize() - headerBytes),
               0);
    EXPECT_EQ (std::memcmp (received.getData(), "RIFF", 4), 0);
}

TEST (OutputTarget, NonRegularTargetsAreNeverReplaced)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, 44100.0, 0.2), 44100.0);
    ASSERT_TRUE ((scratch / "folder.wav").createDirectory());
    ASSERT_EQ (
        ::symlink ("missing/nowhere.wav", (scratch / "dangling.wav").getFullPathName().toRawUTF8()),
        0);

    struct Case
    {
        const char* target;
        const char* message;
        int exitCode; // a folder is the wrong kind of -o for render: a usage error, as for split
    };
    const Case cases[] = {
        {"folder.wav", "is a folder", 2},
        {"dangling.wav", "symbolic link to a missing file", 1},
    };
    for (const auto& c : cases)
    {
        const auto run =
            runTrisep ({"render", "-q", "--force", "in.wav", "-o", c.target}, scratch.get());
        EXPECT_EQ (run.exitCode, c.exitCode) << c.target;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << c.target << ": " << run.err;
    }
    EXPECT_TRUE ((scratch / "folder.wav").isDirectory());
    EXPECT_TRUE (isSymlink (scratch / "dangling.wav"));

    // A device is written into, never replaced. The test makes its own null device rather
    // than risk the machine's /dev/null on a regression, which needs root.
    const auto device = scratch / "null";
    if (::mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    const auto toDevice =
        runTrisep ({"render", "-q", "--force", "in.wav", "-o", "null"}, scratch.get());
    EXPECT_EQ (toDevice.exitCode, 0) << toDevice.err;
    struct stat info
    {
    };
    ASSERT_EQ (::lstat (device.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
}

TEST (OutputTarget, RenderingAFileOntoItselfReadsItFirst)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, 44100.0, 0.3), 44100.0);
    const auto expected = renderToPlainFile (scratch);

    const auto run =
        runTrisep ({"render", "-q", "--force", "in.wav", "-o", "in.wav"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (readBytes (scratch / "in.wav"), expected);
}
