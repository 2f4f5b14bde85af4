#include "platform/gtk/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <thread>

#include "platform/gtk/page_scheme.h"

namespace pluvo::gtk {
namespace {

namespace fs = std::filesystem;

class Guard : public ::testing::Test {
protected:
    // The process id and the test name keep runs and tests apart, so no two share a socket path.
    // The folder is cleared before and after each test.
    Guard() {
        dir = fs::temp_directory_path() / ("pluvo-guard-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Guard() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Guard, ASecondLaunchHandsItsArgumentsToTheFirst) {
    SingleInstance first;
    ASSERT_EQ(first.acquire(dir.string(), "app.test", {"pluvo"}), SingleInstance::Outcome::First);
    // Nobody outside the owner and its group gets any access to the socket file.
    EXPECT_EQ(fs::status(dir / "app.test.sock").permissions() & fs::perms::others_all, fs::perms::none);

    SingleInstance::Outcome outcome{};
    // acquire returns HandedOver once the data is sent, and the join comes before accept_one, so
    // the owner can read the pending connection on this thread.
    std::thread second([&] {
        SingleInstance other;
        outcome = other.acquire(dir.string(), "app.test", {"pluvo", "--autostart", "two words"});
    });
    second.join();  // the hand-over lands in the listening socket's queue
    EXPECT_EQ(outcome, SingleInstance::Outcome::HandedOver);

    std::vector<std::string> got;
    std::string cwd;
    // "two words" comes back as a single element, so the arguments are passed separately and not
    // joined with spaces.
    first.accept_one([&](const std::vector<std::string>& args, const std::string& folder) {
        got = args;
        cwd = folder;
    });
    EXPECT_EQ(got, (std::vector<std::string>{"pluvo", "--autostart", "two words"}));
    // Both sides share one process, so the folder sent equals this process's current directory.
    EXPECT_EQ(cwd, fs::current_path().string());
}

TEST_F(Guard, AReleasedGuardCanBeTakenAgain) {
    {
        SingleInstance first;
        ASSERT_EQ(first.acquire(dir.string(), "app.test", {}), SingleInstance::Outcome::First);
        // Release unlinks the socket file, which lets the next acquire in the same scope come out
        // First.
        first.release();
        EXPECT_FALSE(fs::exists(dir / "app.test.sock"));
        SingleInstance next;
        EXPECT_EQ(next.acquire(dir.string(), "app.test", {}), SingleInstance::Outcome::First);
    }
    // A socket file left by an instance that died does not stop the next one.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (dir / "app.test.sock").string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // Binding creates the socket file, and closing without listening leaves it on disk with
    // nothing behind it.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(path));
    SingleInstance after_crash;
    EXPECT_EQ(after_crash.acquire(dir.string(), "app.test", {}), SingleInstance::Outcome::First);
}

TEST(PageScheme, OnlyOurOwnOriginCountsAsAPage) {
    EXPECT_TRUE(is_page_uri("pluvo://localhost/index.html"));
    EXPECT_TRUE(is_page_uri("pluvo://localhost"));
    // The host must match exactly, so a name that only starts with localhost does not count.
    EXPECT_FALSE(is_page_uri("pluvo://localhost.evil.example/index.html"));
    EXPECT_FALSE(is_page_uri("https://example.com/"));
    EXPECT_FALSE(is_page_uri("pluvo-x://localhost/"));
    // A null URI is accepted as input and gives false.
    EXPECT_FALSE(is_page_uri(nullptr));
}

}  // namespace
}  // namespace pluvo::gtk
