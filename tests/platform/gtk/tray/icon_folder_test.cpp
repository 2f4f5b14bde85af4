/*
 * Tests IconFolder, which makes a private folder under a given runtime folder to hold the tray's
 * pictures. Creating one also removes folders with the same prefix whose lock file can be locked,
 * and keeps its own lock held for as long as the object lives. Each write stores a TrayImage as a
 * PNG under a new name and removes the previous one, and destroying the object removes the folder.
 */
#include "platform/gtk/tray/icon_folder.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace pluvo::gtk {
namespace {

namespace fs = std::filesystem;

// Neighbouring bytes always differ by 7 modulo 256, alpha included, so any change to a channel
// shows up in the comparison below.
TrayImage gradient(uint8_t seed) {
    TrayImage img{32, 32, std::vector<uint8_t>(4096)};
    for (std::size_t i = 0; i < img.rgba.size(); ++i)
        img.rgba[i] = static_cast<uint8_t>(i * 7 + seed);
    return img;
}

class IconFolderTest : public ::testing::Test {
  protected:
    // Sorted so comparisons do not depend on directory order.
    std::vector<std::string> names(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    pluvo::testing::TempDir runtime_folder{"icon-folder"};
    const fs::path runtime = runtime_folder.path();
};

TEST_F(IconFolderTest, APrivateFolderHoldsOnlyTheCurrentPicture) {
    auto folder = IconFolder::create(runtime);
    ASSERT_TRUE(folder) << folder.error();
    const fs::path dir = (*folder)->path();
    EXPECT_EQ(dir.parent_path(), runtime);
    // rfind at position 0 checks that the folder name starts with the prefix.
    EXPECT_EQ(dir.filename().string().rfind(kIconFolderPrefix, 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto first = (*folder)->write(gradient(1));
    ASSERT_TRUE(first) << first.error();
    auto second = (*folder)->write(gradient(2));
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(*first, *second);
    // After two writes, only the latest picture and the lock remain.
    EXPECT_EQ(names(dir), (std::vector<std::string>{*second + ".png", "lock"}));

    // The file is the picture, straight alpha and all.
    GError* error = nullptr;
    GdkPixbuf* back = gdk_pixbuf_new_from_file((dir / (*second + ".png")).c_str(), &error);
    ASSERT_NE(back, nullptr) << (error ? error->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(back), 32);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(back));
    const TrayImage expected = gradient(2);
    const guchar* pixels = gdk_pixbuf_get_pixels(back);
    const int stride = gdk_pixbuf_get_rowstride(back);
    for (int y = 0; y < 32; ++y) {
        // Each image row is 32 pixels of 4 bytes, 128 bytes, while the pixbuf's rowstride may be
        // wider, so rows are compared one at a time.
        ASSERT_EQ(std::memcmp(pixels + y * stride, expected.rgba.data() + y * 128, 128), 0) << y;
    }
    g_object_unref(back);

    // Resetting the owning pointer held in the result removes the folder.
    folder.value().reset();
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(IconFolderTest, FoldersOfEndedProcessesAreRemovedOthersKept) {
    // Ended: its lock is free. Running: its lock is held (here, by another open file).
    // Being made: no lock yet. Not ours: a link, and a folder of another name.
    const fs::path ended = runtime / "pluvo-tray-ended";
    const fs::path running = runtime / "pluvo-tray-running";
    const fs::path young = runtime / "pluvo-tray-young";
    const fs::path other = runtime / "something-else";
    for (const auto& d : {ended, running, young, other}) fs::create_directories(d);
    // young gets no lock file; other gets one but has a name without the prefix.
    for (const auto& d : {ended, running, other}) std::ofstream(d / "lock").flush();
    std::ofstream(ended / "jar-4.png") << "x";
    fs::create_directory_symlink(other, runtime / "pluvo-tray-link");
    // An exclusive flock held through another descriptor makes running's lock look taken.
    const int held = ::open((running / "lock").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Only the folder with a free lock is removed; the symlink stays a symlink and is not
    // followed.
    auto folder = IconFolder::create(runtime);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(running / "lock"));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(other / "lock"));
    EXPECT_TRUE(fs::is_symlink(runtime / "pluvo-tray-link"));
    // Our own folder's lock is held while we live.
    const int ours = ::open(((*folder)->path() / "lock").c_str(), O_RDONLY);
    ASSERT_GE(ours, 0);
    // A non-blocking exclusive flock must fail while the folder object lives.
    EXPECT_NE(::flock(ours, LOCK_EX | LOCK_NB), 0);
    ::close(ours);
    ::close(held);
}

TEST_F(IconFolderTest, NoRuntimeFolderIsAnError) {
    auto folder = IconFolder::create(runtime / "missing");
    ASSERT_FALSE(folder);
    // The error names the runtime folder that is missing.
    EXPECT_NE(folder.error().find("missing"), std::string::npos) << folder.error();
}

TEST_F(IconFolderTest, APictureOfTheWrongSizeIsRefused) {
    auto folder = IconFolder::create(runtime);
    ASSERT_TRUE(folder);
    // 100 bytes instead of 32 × 32 × 4 = 4096.
    TrayImage bad{32, 32, std::vector<uint8_t>(100)};
    EXPECT_FALSE((*folder)->write(bad));
    EXPECT_EQ(names((*folder)->path()), std::vector<std::string>{"lock"});
}

}  // namespace
}  // namespace pluvo::gtk
