// Safe saving and the same-file check, on real files in a scratch directory: what a save
// leaves behind when it succeeds (the content, the mode, a link still a link) and when a
// write fails half way (the old file whole, no temporary file), and which paths name one
// file. A full disk is imitated by a limit on the file size, which even root cannot get
// past.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SafeSave.h"
#include "platform/SameFile.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileSizeLimit;
using testsupport::readFile;
using testsupport::ScratchDirTest;
using testsupport::writeFile;

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SafeSave : public ScratchDirTest { };

TEST_F(SafeSave, FailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    const std::string file = path("precious.mdl");
    writeFile(file, "old content\n");
    bool saved = true;
    {
        FileSizeLimit full(16);
        saved = save_file_safely(file, std::string(4096, 'x'));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ("old content\n", readFile(file));
    EXPECT_EQ(std::vector<std::string>{"precious.mdl"}, entries(dir));
}

TEST_F(SafeSave, ReplacementKeepsTheModeAndANewFileFollowsTheUmask)
{
    const std::string file = path("model.mdl");
    writeFile(file, "old");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(save_file_safely(file, "new content"));
    EXPECT_EQ("new content", readFile(file));
    EXPECT_EQ(0640u, modeOf(file));

    const mode_t previous = ::umask(027);
    const bool saved = save_file_safely(path("fresh.mdl"), "");
    ::umask(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ("", readFile(path("fresh.mdl")));
    EXPECT_EQ(0640u, modeOf(path("fresh.mdl")));
}

TEST_F(SafeSave, ASymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    fs::create_directory(path("real"));
    const std::string target = path("real/model.mdl");
    writeFile(target, "old");
    ::chmod(target.c_str(), 0600);
    // A relative link, from another folder: the temporary file goes beside the target.
    const std::string link = path("link.mdl");
    fs::create_symlink("real/model.mdl", link);
    ASSERT_TRUE(save_file_safely(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ("new", readFile(target));
    EXPECT_EQ(0600u, modeOf(target));
    EXPECT_EQ(std::vector<std::string>{"model.mdl"}, entries(path("real")));
}

TEST_F(SafeSave, PathsThatCannotBeWrittenAreRefused)
{
    EXPECT_FALSE(save_file_safely("", "text"));
    EXPECT_FALSE(save_file_safely(path("no-such-folder/model.mdl"), "text"));
    // A folder is not replaced by a file.
    fs::create_directory(path("folder"));
    EXPECT_FALSE(save_file_safely(path("folder"), "text"));
    EXPECT_TRUE(fs::is_directory(path("folder")));
    EXPECT_EQ(std::vector<std::string>{"folder"}, entries(dir));
}

TEST_F(SafeSave, ABareNameIsSavedInTheWorkingDirectory)
{
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const bool saved = save_file_safely("bare.mdl", "text");
    fs::current_path(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ("text", readFile(path("bare.mdl")));
}

class SameFile : public ScratchDirTest { };

TEST_F(SameFile, OneExistingFileHoweverItIsNamed)
{
    writeFile(path("model.mdl"), "m");
    writeFile(path("other.mdl"), "m");
    fs::create_symlink("model.mdl", path("link.mdl"));
    fs::create_hard_link(path("model.mdl"), path("hard.mdl"));
    fs::create_directory(path("sub"));
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {path("model.mdl"), path("model.mdl"), true},
        {path("model.mdl"), path("sub/../model.mdl"), true},
        {path("model.mdl"), path("link.mdl"), true},
        {path("model.mdl"), path("hard.mdl"), true},
        {path("model.mdl"), path("other.mdl"), false},
        // Paths that name no existing file are not the same file, not even as themselves.
        {path("missing.mdl"), path("missing.mdl"), false},
        {"", "", false},
        {"", path("model.mdl"), false},
        {path("model.mdl"), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " ~ " + c.b);
        EXPECT_EQ(c.same, same_existing_file(c.a, c.b));
    }
}

}  // namespace
