/*
 * Tests the program's entry into its run loop: how run events are answered, and the order of
 * start-up steps up to a shell that cannot be built. run is given a runtime that prints each call
 * to standard error and fails its build, along with real POSIX threads and a sim clock. The death
 * tests then match that output, and the panic report, in the child process's standard error.
 */
#include "app/startup/run.h"

#include <gtest/gtest.h>

#include <csignal>

#include "app/panic.h"
#include "platform/gtk/system/posix_threads.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_shell.h"

namespace pluvo {
namespace {

TEST(RunEvents, TheLastWindowClosingDoesNotEndTheProgram) {
    // Only a set flag with no value is answered false; any value, even 0, or an unset flag gives
    // true.
    EXPECT_FALSE(on_run_event(RunEvent{true, std::nullopt}));
    EXPECT_TRUE(on_run_event(RunEvent{true, 0}));
    EXPECT_TRUE(on_run_event(RunEvent{true, 3}));
    EXPECT_TRUE(on_run_event(RunEvent{false, std::nullopt}));
}

// A shell whose build fails, reporting to standard error what start-up asked of it.
class FailingRuntime final : public ShellRuntime {
public:
    void register_single_instance(const AppConfig& config, SecondLaunchHandler) override {
        // Each line printed here is what the death tests' patterns match, in order.
        std::fprintf(stderr, "guard %s\n", std::string(config.identifier).c_str());
    }
    void keep_one_writer(const std::filesystem::path& folder) override {
        std::fprintf(stderr, "writer %s\n", folder.c_str());
    }
    void set_command_handler(PageCommandHandler) override { std::fprintf(stderr, "commands\n"); }
    void set_before_exit(std::function<bool()>) override {}
    std::optional<std::string> build(const AppContext& context) override {
        std::fprintf(stderr, "context %zu\n", context.grant.size());
        return std::string("cannot open the display");
    }
    Shell& shell() override { return shell_; }
    // Reaching the loop would abort without the panic message the tests expect.
    void run_loop(std::function<void()>, std::function<bool(const RunEvent&)>) override { std::abort(); }

private:
    sim::SimShell shell_;
};

void run_with(const char* data_dir) {
    install_panic_hook({});
    FailingRuntime runtime;
    sim::SimClock clock;
    PosixThreads threads;
    Platform p;
    p.clock = &clock;
    p.threads = &threads;
    run(runtime, p, AssetTable{}, [data_dir](const char* name) -> std::optional<std::string> {
        // Only PLUVO_DATA_DIR is ever set, and only when data_dir is not null; an empty string
        // passes through as set.
        if (std::string(name) == "PLUVO_DATA_DIR" && data_dir != nullptr) return std::string(data_dir);
        return std::nullopt;
    });
}

TEST(Run, RegistersTheGuardThenBuildsTheContextAndTheShell) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without a data folder the single-instance guard is registered under the app identifier, and
    // the build failure then panics from run.cpp.
    EXPECT_EXIT(run_with(nullptr), ::testing::KilledBySignal(SIGABRT),
                "guard app\\.pluvo\\.desktop\ncommands\ncontext 94\n.* panicked at src/app/startup/run\\.cpp:[0-9]+:[0-9]+:\n"
                "failed to start Pluvo: cannot open the display\n");
}

TEST(Run, WithItsOwnDataFolderTheProgramOnlyKeepsOneWriter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchor shows that no guard is registered when the folder comes from the environment.
    EXPECT_EXIT(run_with("/tmp/pluvo-data"), ::testing::KilledBySignal(SIGABRT),
                "^writer /tmp/pluvo-data\ncommands\ncontext 94\n");
}

TEST(Run, AnEmptyDataFolderIsRefusedWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty folder is refused with exit code 1 before any step prints.
    EXPECT_EXIT(run_with(""), ::testing::ExitedWithCode(1),
                "^pluvo: PLUVO_DATA_DIR is set but empty; name a data folder in it, or unset it\n$");
}

}  // namespace
}  // namespace pluvo
