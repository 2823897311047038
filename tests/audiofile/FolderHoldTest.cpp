#include "audiofile/FileSystem.h"
#include "audiofile/SafeOutputFile.h"

#include <gtest/gtest.h>

namespace trisep
{
namespace
{
struct TemporaryFolder
{
    TemporaryFolder() { EXPECT_TRUE (path.createDirectory()); }
    ~TemporaryFolder() { path.deleteRecursively(); }
    const juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("trisep-folder-hold", "");
};
} // namespace

// A run that failed removes the empty folders it created. One that a concurrent run is writing
// into must stay, even while the only file in it has no name yet and the folder looks empty.
TEST (FolderHold, AHeldFolderOutlivesAnotherRunsCleanup)
{
    TemporaryFolder scratch;
    const auto folder = scratch.path.getChildFile ("stems");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.wav");
    {
        file_system::FolderHold hold;
        ASSERT_TRUE (hold.hold (folder));
        SafeOutputFile output (target, false);
        juce::String error;
        ASSERT_TRUE (output.open (error)) << error;
        ASSERT_TRUE (output.createStream()->writeString ("data"));

        EXPECT_FALSE (file_system::removeEmptyFolder (folder));
        EXPECT_TRUE (output.commit (error)) << error;
    }
    EXPECT_EQ (target.getSize(), 5);

    ASSERT_TRUE (target.deleteFile());
    EXPECT_TRUE (file_system::removeEmptyFolder (folder)) << "no longer held";
    EXPECT_FALSE (folder.exists());
}

TEST (FolderHold, HoldsOnlyAFolderThatIsThere)
{
    TemporaryFolder scratch;
    const auto file = scratch.path.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    file_system::FolderHold hold;
    EXPECT_FALSE (hold.hold (scratch.path.getChildFile ("missing")));
    EXPECT_FALSE (hold.hold (file));
    EXPECT_FALSE (file_system::removeEmptyFolder (file));
    EXPECT_TRUE (file.existsAsFile());

    // A moved hold still holds; the one it came from holds nothing.
    ASSERT_TRUE (hold.hold (scratch.path));
    file_system::FolderHold moved (std::move (hold));
    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (file_system::removeEmptyFolder (scratch.path));
}
} // namespace trisep
