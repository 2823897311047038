/*
 * Tests writeManualFile, which saves a document to a newly named private file, and ManualOpener,
 * which saves a copy and starts an external opener on it. Each test gets a fresh temporary folder.
 * A shell script stands in for the opener: it appends its arguments to opened.log, writes its
 * process ID to opener.pid, runs optional extra lines and exits with a chosen status. Tests pump
 * the message loop until the running-opener count reaches zero or the showFailure counter rises.
 * They then inspect the log, the copies and /proc for zombie children and inherited descriptors.
 */
#include "ManualOpener.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using trisep::ManualOpener;

namespace
{
// A document of known content, large enough to need several writes on a slow folder.
juce::MemoryBlock makeDocument()
{
    // The pattern (i * 131) >> 3, cut to a byte, varies along the block, so a truncated or shifted
    // copy fails the comparison; for example, i = 8 gives 1048 >> 3 = 131.
    juce::MemoryBlock data (245431);
    auto* bytes = static_cast<unsigned char*> (data.getData());
    for (size_t i = 0; i < data.getSize(); ++i)
        bytes[i] = (unsigned char)((i * 131u) >> 3);
    return data;
}

// The state letter of a process (R, S, Z, ...), or 0 when there is no such process.
char processState (int pid)
{
    // For a process that does not exist the stat file cannot be read, the string is empty, and 0
    // is returned.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const auto rest = stat.fromLastOccurrenceOf (")", false, false).trim();
    return rest.isEmpty() ? 0 : (char)rest[0];
}

// Processes that ended as children of this one and were never waited for.
std::vector<int> zombieChildren()
{
    std::vector<int> zombies;
    for (const auto& entry :
         juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // After the last ")", field 0 is the state and field 1 the parent ID, so a zombie child of
        // this test shows "Z" and this process's ID.
        const auto fields = juce::StringArray::fromTokens (
            stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == (int)::getpid())
            zombies.push_back (entry.getFileName().getIntValue());
    }
    return zombies;
}

class ManualFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile gives a unique path that does not exist yet; it is used as a directory,
        // and TearDown removes it with every copy and log inside.
        folder = juce::File::createTempFile ("manual-test");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::Array<juce::File> copies() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    // An opener stand-in: a script that records its arguments and its process ID, runs the
    // given shell lines and exits with the given status.
    juce::String makeOpener (int exitStatus, const juce::String& beforeExit = {})
    {
        const auto script = folder.getChildFile ("opener.sh");
        // Each launch appends one log line per argument, and $$ (the shell's own ID) overwrites
        // opener.pid, so only the latest launch's process can be checked.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" +
                                    folder.getChildFile ("opened.log").getFullPathName() +
                                    "'; done\necho $$ > '" + pidFile().getFullPathName() + "'\n" +
                                    beforeExit + "\nexit " + juce::String (exitStatus) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script.getFullPathName();
    }

    ManualOpener::Options options (const juce::String& opener)
    {
        ManualOpener::Options o;
        o.directory = folder.getChildFile ("tmp");
        o.directory.createDirectory();
        o.openerCommand = opener;
        // The options point at the fixture's own document, so the fixture must outlive any opener
        // built from them.
        o.data = document.getData();
        o.numBytes = document.getSize();
        // Every failure the opener reports increments alerts, which the tests compare with 0 or 1.
        o.showFailure = [this] { ++alerts; };
        return o;
    }

    juce::StringArray openedPaths() const
    {
        juce::StringArray lines;
        // The log ends with a newline, and removeEmptyStrings drops the empty entry it would add.
        lines.addLines (folder.getChildFile ("opened.log").loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File pidFile() const { return folder.getChildFile ("opener.pid"); }
    juce::File marker (const char* name) const { return folder.getChildFile (name); }

    // The stand-in's process has ended (it may still await its parent's wait).
    bool openerEnded() const
    {
        const int pid = pidFile().loadFileAsString().getIntValue();
        // Until the script has written its ID, pid is 0 and the result is false; once the process
        // is a zombie (Z) or gone (0), it counts as ended.
        return pid > 0 && processState (pid) != 'R' && processState (pid) != 'S';
    }

    juce::File folder;
    juce::MemoryBlock document = makeDocument();
    int alerts = 0;
};

TEST_F (ManualFiles, WritesCompletePrivateFilesUnderNewNames)
{
    const auto a = trisep::writeManualFile (folder, document.getData(), document.getSize());
    // Two writes of the same data into the same folder must give two distinct files.
    const auto b = trisep::writeManualFile (folder, document.getData(), document.getSize());
    ASSERT_TRUE (a.existsAsFile());
    ASSERT_TRUE (b.existsAsFile());
    EXPECT_NE (a, b);

    for (const auto& f : {a, b})
    {
        SCOPED_TRACE (f.getFileName());
        EXPECT_TRUE (f.getFileName().startsWith ("temp_"));
        EXPECT_TRUE (f.getFileName().endsWith (".embedded_pdf.pdf"));
        // The part between "temp_" and the next dot, e.g. "temp_3fa9.embedded_pdf.pdf" gives
        // "3fa9".
        const auto hex = f.getFileName()
                             .fromFirstOccurrenceOf ("temp_", false, false)
                             .upToFirstOccurrenceOf (".", false, false);
        EXPECT_FALSE (hex.isEmpty());
        EXPECT_TRUE (hex.containsOnly ("0123456789abcdef"));

        juce::MemoryBlock read;
        ASSERT_TRUE (f.loadFileAsData (read));
        EXPECT_EQ (read, document);

        struct stat info
        {
        };
        ASSERT_EQ (::stat (f.getFullPathName().toRawUTF8(), &info), 0);
        // The mask keeps only permission bits; the file must be readable and writable by its owner
        // alone.
        EXPECT_EQ (info.st_mode & 0777, 0600u);
    }
}

TEST_F (ManualFiles, UnwritableFolderGivesNoFile)
{
    EXPECT_EQ (trisep::writeManualFile (folder.getChildFile ("missing"), document.getData(),
                                        document.getSize()),
               juce::File());
    // Null data with a nonzero size is refused like a missing folder: a default File.
    EXPECT_EQ (trisep::writeManualFile (folder, nullptr, 10), juce::File());
}

TEST_F (ManualFiles, FullFolderLeavesNoPartialFile)
{
    // A file size limit makes write() stop part-way, as a full disk does.
    struct rlimit old
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, going past the limit makes write() fail instead of ending the test
    // process.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // A 4096-byte limit is far below the 245431-byte document, so the write stops part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

    const auto file = trisep::writeManualFile (folder, document.getData(), document.getSize());

    ::setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (file, juce::File());
    // No opener script is made in this test, so any file in the folder is a leftover partial copy.
    EXPECT_EQ (copies().size(), 0);
}

TEST_F (ManualFiles, TwoClicksOpenTwoCompleteCopies)
{
    ManualOpener opener (options (makeOpener (0)));
    opener.open();
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return opener.getNumRunningOpeners() == 0; }));
    // Extra pumping lets completion handling still pending after the count drops run before the
    // checks.
    trisep::test::pump (20);

    const auto paths = openedPaths();
    ASSERT_EQ (paths.size(), 2);
    EXPECT_NE (paths[0], paths[1]);
    for (const auto& path : paths)
    {
        juce::MemoryBlock read;
        ASSERT_TRUE (juce::File (path).loadFileAsData (read));
        EXPECT_EQ (read, document);
        // Copies go into the options' directory, not the fixture's folder.
        EXPECT_EQ (juce::File (path).getParentDirectory(), folder.getChildFile ("tmp"));
    }
    EXPECT_EQ (alerts, 0);
}

TEST_F (ManualFiles, FailingOpenerShowsTheAlert)
{
    ManualOpener opener (options (makeOpener (3)));
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return alerts == 1; }));
    // The script logs its argument before exiting with status 3, so the file was handed over even
    // though the alert was shown.
    EXPECT_EQ (openedPaths().size(), 1);
}

TEST_F (ManualFiles, MissingOpenerShowsTheAlert)
{
    ManualOpener opener (options (folder.getChildFile ("no-such-opener").getFullPathName()));
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return alerts == 1; }));
    EXPECT_EQ (opener.getNumRunningOpeners(), 0);
}

TEST_F (ManualFiles, UnwritableFolderShowsTheAlertWithoutStartingAnything)
{
    auto o = options (makeOpener (0));
    o.directory = folder.getChildFile ("missing");
    ManualOpener opener (o);
    opener.open();
    // Checked without pumping: a failed write must raise the alert inside open() itself.
    EXPECT_EQ (alerts, 1);
    EXPECT_EQ (opener.getNumRunningOpeners(), 0);
    trisep::test::pump (100);
    EXPECT_EQ (openedPaths().size(), 0);
}

TEST_F (ManualFiles, FileNamesReachTheOpenerWithoutAShell)
{
    // A folder name that a shell would split and expand.
    auto o = options (makeOpener (0));
    // Through a shell, this name would split at the space and the semicolon, and $(touch pwned)
    // would create "pwned" in the working directory.
    o.directory = folder.getChildFile ("a b;$(touch pwned)");
    ASSERT_TRUE (o.directory.createDirectory());
    ManualOpener opener (o);
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return opener.getNumRunningOpeners() == 0; }));
    const auto paths = openedPaths();
    // One log line means the whole path arrived as a single argument.
    ASSERT_EQ (paths.size(), 1);
    EXPECT_TRUE (juce::File (paths[0]).existsAsFile());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_EQ (alerts, 0);
}

TEST_F (ManualFiles, ClosingTheEditorWhileTheOpenerRunsLeavesNoZombie)
{
    // A desktop's opener may run on after the editor has closed.
    const auto done = marker ("done");
    {
        // The opener is destroyed at the end of this block while its script still sleeps.
        ManualOpener opener (
            options (makeOpener (0, "sleep 1\ntouch '" + done.getFullPathName() + "'")));
        opener.open();
        ASSERT_EQ (opener.getNumRunningOpeners(), 1);
    }
    // Closing did not wait for the opener.
    EXPECT_FALSE (done.exists());
    // Someone must still reap the process after its opener is gone, or it stays a zombie of this
    // test.
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return openerEnded(); }, 20000));
    trisep::test::pump (200);
    EXPECT_EQ (zombieChildren(), std::vector<int>());
    EXPECT_EQ (alerts, 0);
}

TEST_F (ManualFiles, AnOpenerThatEndsWhileTheEditorIsOpenLeavesNoZombie)
{
    ManualOpener opener (options (makeOpener (0)));
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return opener.getNumRunningOpeners() == 0; }));
    // A count of zero does not yet prove the process has ended, so the process state is waited for
    // too before looking for zombies.
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return openerEnded(); }));
    trisep::test::pump (200);
    EXPECT_EQ (zombieChildren(), std::vector<int>());
}

TEST_F (ManualFiles, AFailureLongAfterTheClickStillShowsTheAlert)
{
    // A desktop may try for many seconds (a service that does not answer) before giving up.
    const auto go = marker ("go");
    ManualOpener opener (options (
        makeOpener (4, "while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.05; done")));
    opener.open();
    trisep::test::pump (10500);
    EXPECT_EQ (alerts, 0);
    // After this long wait the opener is still counted as running and no alert has been shown, so
    // no deadline within this wait ends the tracking.
    EXPECT_EQ (opener.getNumRunningOpeners(), 1);
    ASSERT_TRUE (go.create());
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return alerts == 1; }));
    EXPECT_EQ (opener.getNumRunningOpeners(), 0);
}

TEST_F (ManualFiles, TheOpenerGetsNoneOfTheHostsDescriptors)
{
    // A descriptor the host left inheritable, such as a device or a socket, stays the host's.
    const auto hostFile = marker ("host-file");
    ASSERT_TRUE (hostFile.create());
    const int opened = ::open (hostFile.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (opened, 0);
    // Far above what the stand-in's shell and its commands open themselves.
    const int fd = ::fcntl (opened, F_DUPFD, 300);
    ::close (opened);
    ASSERT_GE (fd, 300);
    const auto listing = marker ("fds");
    ManualOpener opener (
        options (makeOpener (0, "ls /proc/$$/fd > '" + listing.getFullPathName() + "'")));
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return opener.getNumRunningOpeners() == 0; }));
    ::close (fd);
    juce::StringArray open;
    open.addTokens (listing.loadFileAsString(), true);
    open.removeEmptyStrings();
    // Standard input's "0" shows the listing was written at all, so the next check is meaningful.
    ASSERT_TRUE (open.contains ("0"));
    EXPECT_FALSE (open.contains (juce::String (fd))) << open.joinIntoString (" ");
    EXPECT_EQ (alerts, 0);
}

} // namespace
