/*
 * Tests the panic reports. panic_report turns a source location and an optional message into
 * "panicked at file:line:column", adding ":" and a line feed before any message. panic_entry puts
 * a "YYYY-MM-DD HH:MM:SS " stamp in front and a line feed after. report_panic appends that entry
 * to the log path given to install_panic_hook, or writes it to standard error when the folder is
 * missing. The fixture installs the hook into a per-test temporary folder before each test. Death
 * tests check that panic, and an exception that escapes guard_boundary, write the entry and then
 * abort with SIGABRT.
 */
#include "app/panic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <csignal>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <vector>
#include <thread>

#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

using testing::read_file;

class PanicLog : public ::testing::Test {
protected:
    void SetUp() override { install_panic_hook(dir_ / "panic.log"); }
    // temp_ must be declared before dir_, because members are built in declaration order and dir_
    // is read from temp_.
    testing::TempDir temp_{"panic", testing::TempDir::SameForTheTest{}};
    const std::filesystem::path dir_ = temp_.path();
};

TEST(PanicReport, NamesThePlaceAndTheMessage) {
    // The expected place is built from the same captured location, so its line and column match
    // whatever panic_report prints.
    const auto here = std::source_location::current();
    const std::string place = "tests/app/panic_test.cpp:" + std::to_string(here.line()) + ":" +
                              std::to_string(here.column());
    EXPECT_EQ(panic_report(here, std::string("index out of range")), "panicked at " + place + ":\nindex out of range");
    // Without a text message the entry ends with the place.
    EXPECT_EQ(panic_report(here, std::nullopt), "panicked at " + place);
}

TEST(PanicReport, EntryIsDateTimeBlankReportLineFeed) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so 5 is June and the stamp reads 2025-06-16.
    t.tm_year = 2025 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 16;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(panic_entry(t, "panicked at src/app/startup/setup.cpp:10:5:\nboom"),
              "2025-06-16 09:05:07 panicked at src/app/startup/setup.cpp:10:5:\nboom\n");
}

TEST_F(PanicLog, EveryPanicAppendsItsOwnEntry) {
    // Both threads report at once; the checks below require two whole entries, with no text from
    // one inside the other.
    std::thread a([] { report_panic("panicked at a.cpp:1:1:\nfirst"); });
    std::thread b([] { report_panic("panicked at b.cpp:2:2:\nsecond"); });
    a.join();
    b.join();
    const std::string log = read_file(dir_ / "panic.log");
    // Two whole entries, each "YYYY-MM-DD HH:MM:SS " then the report, in either order.
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < log.size();) {
        // Each entry here holds two line feeds (after the place and at the end), so an entry runs
        // up to the second line feed after at.
        const std::size_t end = log.find('\n', log.find('\n', at) + 1);
        entries.push_back(log.substr(at, end - at + 1));
        at = end == std::string::npos ? log.size() : end + 1;
    }
    ASSERT_EQ(entries.size(), 2u) << log;
    // Sorting on the text after the 20-character stamp puts a's entry first, whichever thread
    // wrote first.
    std::sort(entries.begin(), entries.end(), [](const std::string& x, const std::string& y) {
        return x.substr(20) < y.substr(20);
    });
    for (const auto& e : entries) {
        const std::string stamp = e.substr(0, 20);
        // These are the digit positions of "YYYY-MM-DD HH:MM:SS"; the separators are checked
        // below.
        for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << e;
        }
        EXPECT_EQ(stamp[4], '-');
        EXPECT_EQ(stamp[10], ' ');
        EXPECT_EQ(stamp[13], ':');
        EXPECT_EQ(stamp[19], ' ');
    }
    EXPECT_EQ(entries[0].substr(20), "panicked at a.cpp:1:1:\nfirst\n");
    EXPECT_EQ(entries[1].substr(20), "panicked at b.cpp:2:2:\nsecond\n");
}

// A report that cannot reach its log is not lost: standard error still gets it.
TEST_F(PanicLog, AMissingFolderSendsTheEntryToStandardError) {
    // The hook now points into a folder that does not exist. The entry, which is the 20-character
    // stamp, the report and a line feed, must go to standard error, and the folder must not be
    // created.
    install_panic_hook(dir_ / "gone" / "panic.log");
    ::testing::internal::CaptureStderr();
    report_panic("panicked at x.cpp:1:1");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.size(), 20u + std::string("panicked at x.cpp:1:1\n").size()) << err;
    EXPECT_EQ(err.substr(20), "panicked at x.cpp:1:1\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
}

TEST_F(PanicLog, PanicLogsThenAborts) {
    // In the threadsafe style, gtest re-runs the test binary for the child. The parent then reads
    // the log the child wrote, which relies on the child using the same temporary folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(panic(std::string("Failed to setup app: no tray")), ::testing::KilledBySignal(SIGABRT), "");
    const std::string log = read_file(dir_ / "panic.log");
    EXPECT_NE(log.find(" panicked at tests/app/panic_test.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find(":\nFailed to setup app: no tray\n"), std::string::npos) << log;
}

TEST_F(PanicLog, AnExceptionAtACallbackBoundaryIsAPanic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(guard_boundary([] { throw std::runtime_error("bad callback"); }),
                ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_NE(read_file(dir_ / "panic.log").find(":\nbad callback\n"), std::string::npos);
}

}  // namespace
}  // namespace pluvo
