#include "editor/ManualOpener.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using trisep::ManualOpener;

namespace
{
// A document of known content, large enough to need several writes on a slow folder.
juce::MemoryBlock makeDocument()
{
    juce::MemoryBlock data (245431);
    auto* bytes = static_cast<unsigned char*> (data.getData());
    for (size_t i = 0; i < data.getSize(); ++i)
        bytes[i] = (unsigned char)((i * 131u) >> 3);
    return data;
}

class ManualFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("manual-test");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::Array<juce::File> copies() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    // An opener stand-in: a script that records its arguments and exits with the given status.
    juce::String makeOpener (int exitStatus)
    {
        const auto script = folder.getChildFile ("opener.sh");
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" +
                                    folder.getChildFile ("opened.log").getFullPathName() +
                                    "'; done\nexit " + juce::String (exitStatus) + "\n",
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
        o.data = document.getData();
        o.numBytes = document.getSize();
        o.showFailure = [this] { ++alerts; };
        return o;
    }

    juce::StringArray openedPaths() const
    {
        juce::StringArray lines;
        lines.addLines (folder.getChildFile ("opened.log").loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder;
    juce::MemoryBlock document = makeDocument();
    int alerts = 0;
};

TEST_F (ManualFiles, WritesCompletePrivateFilesUnderNewNames)
{
    const auto a = trisep::writeManualFile (folder, document.getData(), document.getSize());
    const auto b = trisep::writeManualFile (folder, document.getData(), document.getSize());
    ASSERT_TRUE (a.existsAsFile());
    ASSERT_TRUE (b.existsAsFile());
    EXPECT_NE (a, b);

    for (const auto& f : {a, b})
    {
        SCOPED_TRACE (f.getFileName());
        EXPECT_TRUE (f.getFileName().startsWith ("temp_"));
        EXPECT_TRUE (f.getFileName().endsWith (".embedded_pdf.pdf"));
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
        EXPECT_EQ (info.st_mode & 0777, 0600u);
    }
}

TEST_F (ManualFiles, UnwritableFolderGivesNoFile)
{
    EXPECT_EQ (trisep::writeManualFile (folder.getChildFile ("missing"), document.getData(),
                                        document.getSize()),
               juce::File());
    EXPECT_EQ (trisep::writeManualFile (folder, nullptr, 10), juce::File());
}

TEST_F (ManualFiles, FullFolderLeavesNoPartialFile)
{
    // A file size limit makes write() stop part-way, as a full disk does.
    struct rlimit old
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

    const auto file = trisep::writeManualFile (folder, document.getData(), document.getSize());

    ::setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (file, juce::File());
    EXPECT_EQ (copies().size(), 0);
}

TEST_F (ManualFiles, TwoClicksOpenTwoCompleteCopies)
{
    ManualOpener opener (options (makeOpener (0)));
    opener.open();
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return opener.getNumRunningOpeners() == 0; }));
    trisep::test::pump (20);

    const auto paths = openedPaths();
    ASSERT_EQ (paths.size(), 2);
    EXPECT_NE (paths[0], paths[1]);
    for (const auto& path : paths)
    {
        juce::MemoryBlock read;
        ASSERT_TRUE (juce::File (path).loadFileAsData (read));
        EXPECT_EQ (read, document);
        EXPECT_EQ (juce::File (path).getParentDirectory(), folder.getChildFile ("tmp"));
    }
    EXPECT_EQ (alerts, 0);
}

TEST_F (ManualFiles, FailingOpenerShowsTheAlert)
{
    ManualOpener opener (options (makeOpener (3)));
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return alerts == 1; }));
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
    EXPECT_EQ (alerts, 1);
    EXPECT_EQ (opener.getNumRunningOpeners(), 0);
    trisep::test::pump (100);
    EXPECT_EQ (openedPaths().size(), 0);
}

TEST_F (ManualFiles, FileNamesReachTheOpenerWithoutAShell)
{
    // A folder name that a shell would split and expand.
    auto o = options (makeOpener (0));
    o.directory = folder.getChildFile ("a b;$(touch pwned)");
    ASSERT_TRUE (o.directory.createDirectory());
    ManualOpener opener (o);
    opener.open();
    ASSERT_TRUE (trisep::test::pumpUntil ([&] { return opener.getNumRunningOpeners() == 0; }));
    const auto paths = openedPaths();
    ASSERT_EQ (paths.size(), 1);
    EXPECT_TRUE (juce::File (paths[0]).existsAsFile());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_EQ (alerts, 0);
}

} // namespace
