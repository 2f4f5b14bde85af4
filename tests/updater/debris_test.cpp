// What an install cut short leaves beside the program, and what a starting copy removes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "updater/fixtures.h"
#include "updater/install.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;

// Only names of the form ".pluvo.update-" plus exactly six letters or digits count, and only when
// the entry is a regular file of this user that no one holds locked. Links, folders, FIFOs, wrong
// lengths, other characters, another program's prefix and names without the dot all stay.
TEST(UpdateDebris, OnlyUnlockedRegularFilesOfOursWithOurNameGo) {
    testing::TempDir dir;
    const fs::path program = dir.path() / "pluvo";
    testing::write_file(program, "program");
    const fs::path target = dir.path() / "precious";
    testing::write_file(target, "not ours to remove");

    struct Case {
        const char* name;
        std::string file;
        bool removed;
    };
    std::vector<Case> cases = {
        {"a leftover update", ".pluvo.update-Ab12Cd", true},
        {"another leftover", ".pluvo.update-000000", true},
        {"being written by a running copy", ".pluvo.update-Busy01", false},
        {"a link at that name", ".pluvo.update-Link01", false},
        {"a folder at that name", ".pluvo.update-Dir001", false},
        {"a FIFO at that name", ".pluvo.update-Fifo01", false},
        {"five characters", ".pluvo.update-abcde", false},
        {"seven characters", ".pluvo.update-abcdefg", false},
        {"not a letter or digit", ".pluvo.update-abc.de", false},
        {"another program's", ".other.update-abcdef", false},
        {"without the leading dot", "pluvo.update-abcdef", false},
    };
    // Only root can give a file to another user, so that case is added only then.
    const bool root = ::geteuid() == 0;
    if (root) cases.push_back({"another user's", ".pluvo.update-Other1", false});

    for (const Case& c : cases) {
        const fs::path p = dir.path() / c.file;
        // The suffix picks what kind of entry to create; all the others are plain 4096-byte files.
        if (c.file.ends_with("Link01")) {
            fs::create_symlink(target, p);
        } else if (c.file.ends_with("Dir001")) {
            fs::create_directory(p);
        } else if (c.file.ends_with("Fifo01")) {
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        } else {
            testing::write_file(p, std::string(4096, 'x'));
        }
    }
    if (root) {
        // Gives the file another uid, so it is no longer the caller's own.
        ASSERT_EQ(::chown((dir.path() / ".pluvo.update-Other1").c_str(), 65534, 65534), 0);
    }
    // A copy of the program writing its update holds the file locked all the while.
    const int busy = ::open((dir.path() / ".pluvo.update-Busy01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    // The exclusive lock stands for a copy still writing its update, so the cleaner must leave the
    // file.
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    const std::size_t expected_removed = 2;
    // Only the two plain leftovers are removed.
    EXPECT_EQ(remove_update_debris(program), expected_removed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status looks at the link itself, so a removed link would count as gone even if
        // its target stays.
        EXPECT_EQ(fs::exists(fs::symlink_status(dir.path() / c.file)), !c.removed);
    }
    // Neither the link's target nor the program itself is touched.
    EXPECT_EQ(testing::read_file(target), "not ours to remove");
    EXPECT_EQ(testing::read_file(program), "program");
    ::close(busy);
    // Once its writer is gone, the busy one is debris too.
    EXPECT_EQ(remove_update_debris(program), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / ".pluvo.update-Busy01"));
}

// A full install through replace_program_file leaves no temporary file behind, and the cleaner
// then finds nothing to remove.
TEST(UpdateDebris, AFinishedInstallLeavesNothingAndIsNotDisturbedByTheCleaner) {
    testing::TempDir dir;
    const fs::path program = dir.path() / "pluvo";
    testing::write_file(program, "old");
    const std::string bytes(1 << 20, 'n');
    EXPECT_EQ(replace_program_file(program, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
              std::nullopt);
    EXPECT_EQ(remove_update_debris(program), 0u);
    EXPECT_EQ(testing::read_file(program), bytes);
    // The folder then holds only the program.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace pluvo
