// The Windows side of the help button's opener (src/editor/ManualLaunchWindows.cpp), under Wine:
// the private copy of the manual, a program started on it with its exit status read back, and
// the refusal of a file that no program opens.

#include "editor/ManualLaunch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ml = trisep::manual_launch;

namespace
{
class ManualLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("manual-launch", "");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // A batch file that records its argument and exits with the given status.
    juce::File makeOpener (int status)
    {
        const auto script = folder.getChildFile ("opener.bat");
        script.replaceWithText ("@echo %~1> \"" + log().getFullPathName() + "\"\r\n@exit /b " +
                                juce::String (status) + "\r\n");
        return script;
    }
    juce::File log() const { return folder.getChildFile ("opened.log"); }

    // The opener's exit status, waiting up to 30 s for it.
    static std::optional<int> waitFor (ml::Launch& launch)
    {
        for (int i = 0; i < 300; ++i)
        {
            if (auto code = ml::poll (launch))
                return code;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return std::nullopt;
    }

    juce::File folder;
};
} // namespace

TEST_F (ManualLaunch, CopyIsWrittenWholeAndNeverOverAnExistingFile)
{
    juce::MemoryBlock data (300000);
    for (size_t i = 0; i < data.getSize(); ++i)
        static_cast<char*> (data.getData())[i] = (char)(i * 7);
    const auto file = folder.getChildFile ("copy.pdf");
    ASSERT_EQ (ml::createPrivateFile (file, data.getData(), data.getSize()), ml::Created::ok);
    juce::MemoryBlock back;
    ASSERT_TRUE (file.loadFileAsData (back));
    EXPECT_EQ (back, data);

    const char other[] = "other";
    EXPECT_EQ (ml::createPrivateFile (file, other, sizeof (other)), ml::Created::nameTaken);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, data);
}

TEST_F (ManualLaunch, OpenerGetsTheFileAndItsExitStatusComesBack)
{
    const auto document = folder.getChildFile ("a manual.pdf");
    ASSERT_TRUE (document.replaceWithText ("x"));
    for (int status : {0, 3})
    {
        SCOPED_TRACE (status);
        log().deleteFile();
        auto launch = ml::start (makeOpener (status).getFullPathName(), document);
        ASSERT_TRUE (launch.started());
        EXPECT_EQ (waitFor (launch), std::optional<int> (status));
        ml::release (launch);
        EXPECT_FALSE (launch.started());
        EXPECT_EQ (log().loadFileAsString().trim(), document.getFullPathName());
    }
}

TEST_F (ManualLaunch, FileThatNoProgramOpensIsNotStarted)
{
    const auto document = folder.getChildFile ("unknown.trisep-no-such-type");
    ASSERT_TRUE (document.replaceWithText ("x"));
    auto launch = ml::start ({}, document);
    EXPECT_FALSE (launch.started());
    auto missing =
        ml::start (folder.getChildFile ("no-such-opener.exe").getFullPathName(), document);
    EXPECT_FALSE (missing.started());
}
