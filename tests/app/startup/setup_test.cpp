/*
 * Tests setup, which builds the program from its parts in a fixed order and picks its steps from
 * the stored settings and the environment. RecordingParts and NotingHandle write each call into
 * the sim shell's trace next to the shell's own calls, so one list shows the whole order. The part
 * named in fail returns an error. run_setup hands setup a sim platform, an environment read from
 * the env map, the parts and the handle, and returns its result. The tests then read the trace,
 * files in a temporary folder, standard error and, for fatal cases, the panic log.
 */
#include "app/startup/setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>

#include "app/panic.h"
#include "model/store_json.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_sensors.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_threads.h"
#include "support/fake_parts.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

using testing::read_file;

namespace fs = std::filesystem;
using Trace = std::vector<std::string>;

// Parts that note each call in the shell's trace, and fail the one the test names.
class RecordingParts final : public ProgramParts {
public:
    // fail is kept by reference, so a test can pick the failing part after construction.
    RecordingParts(std::function<void(std::string)> note, const std::string& fail) : note_(std::move(note)), fail_(fail) {}

    CompanionWindows& companions() override { return companions_; }
    std::optional<IslandLayout> layout_island(const Platform&, Side) override {
        note_("layout_island");
        return std::nullopt;
    }
    // The start is recorded even on failure, and a failing pet leaves no trace entry.
    std::optional<std::string> start_pet(std::shared_ptr<App>, Receiver<PetCommand>, const pet::PetStart& start) override {
        petStart = start;
        if (petError) return petError;
        note_("pet thread");
        return std::nullopt;
    }
    std::optional<std::string> build_tray(App&) override {
        note_("tray");
        return failing("tray", "no tray");
    }
    void set_autostart(App&, bool on) override { note_(std::string("set_autostart ") + (on ? "on" : "off")); }
    void apply_shortcut(App&, bool, const KeyCombination& combo) override { note_("apply_shortcut " + combo.code); }
    std::optional<std::string> start_engine(std::shared_ptr<App>, Receiver<Wake>) override {
        note_("engine");
        return failing("engine", "no engine");
    }
    std::optional<std::string> start_hit_test(std::shared_ptr<App>) override {
        note_("hit thread");
        return failing("hit", "no hit thread");
    }
    std::optional<std::string> start_updates(std::shared_ptr<App>) override {
        note_("update thread");
        return failing("update", "no thread");
    }
    void seed_demo(AppState&, const std::string& demo) override { note_("seed_demo " + demo); }
    std::optional<std::string> start_demo(std::shared_ptr<App>, std::string) override {
        note_("demo thread");
        return failing("demo", "no thread");
    }

    testing::FakeCompanions companions_;
    std::optional<std::string> petError;
    std::optional<pet::PetStart> petStart;

private:
    // Matches by part name, so an empty fail matches no part.
    std::optional<std::string> failing(const char* part, const char* error) const {
        return fail_ == part ? std::optional<std::string>(error) : std::nullopt;
    }

    std::function<void(std::string)> note_;
    // Refers to Setup::fail, which is declared before parts and so already exists when parts binds
    // to it.
    const std::string& fail_;
};

// Notes the App's registration in the shell's trace.
class NotingHandle final : public AppHandle {
public:
    explicit NotingHandle(sim::SimShell& shell) : shell_(shell) {}
    void set(std::shared_ptr<App> app) override {
        // Noted before forwarding, so the trace shows when setup hands over the App.
        shell_.note("register_app_state");
        AppHandle::set(std::move(app));
    }

private:
    sim::SimShell& shell_;
};

class Setup : public ::testing::Test {
protected:
    Setup() {
        shell.set_app_data_folder(dir / "app.pluvo.desktop");
        parts.companions_.on_update_visibility = [this](App& app) {
            // The first commit has happened: the store is on disk and the pages have the state.
            const bool published = !shell.events().empty() && shell.events().front().name == "pluvo:state";
            // "after commit" needs both the store file on disk and the state event first among the
            // shell events.
            note(std::string("update_visibility") + (fs::exists(app.storePath) && published ? " after commit" : ""));
        };
    }
    // Puts the standard-error hook back, because setup may have pointed panics at a log in the
    // test's folder.
    ~Setup() override { install_panic_hook({}); }

    Result<std::shared_ptr<App>> run_setup() {
        Platform p;
        p.clock = &clock;
        p.threads = &threads;
        p.shell = &shell;
        p.sensors = &sensors;
        // Unset names read as absent, while a name mapped to an empty string reads as an empty
        // value.
        EnvReader reader = [this](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        return setup(SetupEnv{p, reader, parts, apps, &restart_flag});
    }

    void write_store(const fs::path& folder, const Store& store) {
        fs::create_directories(folder);
        // Written through the real store writer, so setup reads it as it would a saved store.
        std::ofstream(folder / "pluvo.json") << pluvo::write_store(store);
    }

    testing::TempDir temp{"setup", testing::TempDir::SameForTheTest{}};
    const fs::path dir = temp.path();
    sim::SimClock clock;
    sim::SimShell shell;
    sim::SimThreads threads;
    sim::SimSensors sensors;
    std::atomic<uint8_t> restart_flag{0};
    std::map<std::string, std::string> env;
    std::string fail;
    // Each part call goes through the fixture's note into the same shell trace.
    RecordingParts parts{[this](std::string what) { note(std::move(what)); }, fail};
    NotingHandle apps{shell};

    void note(std::string what) { shell.note(std::move(what)); }
};

TEST_F(Setup, RunsItsStepsInOrder) {
    auto app = run_setup();
    ASSERT_TRUE(app) << app.error();
    // A fresh store is not onboarded, so the welcome flow ends the list; KeyW is the default
    // shortcut, as SetupShortcut shows for unreadable text.
    EXPECT_EQ(shell.calls(), (Trace{
                                 "open_page_window island",
                                 "open_page_window pet",
                                 "on_web_process_failed island",
                                 "on_web_process_failed pet",
                                 "layout_island",
                                 "register_app_state",
                                 "pet thread",
                                 "tray",
                                 "update_visibility after commit",
                                 "set_autostart on",
                                 "apply_shortcut KeyW",
                                 "engine",
                                 "hit thread",
                                 "update thread",
                                 "open_page_window dashboard",  // the welcome flow
                                 "focus_window dashboard",
                             }));
    // The store was written in the per-user folder, and the App is the shell's managed state.
    EXPECT_TRUE(fs::exists(dir / "app.pluvo.desktop" / "pluvo.json"));
    EXPECT_EQ(apps.get(), app.value());
    // Both companions exist, hidden, whatever the settings say.
    EXPECT_FALSE(shell.window("island")->visible);
    EXPECT_FALSE(shell.window("pet")->visible);
    EXPECT_TRUE(shell.window("island")->spec.transparent && !shell.window("island")->spec.focusable);
}

struct PackagingCase {
    const char* name;
    bool appPackage;
    bool systemPackage;
    int updateThreads;
};

class SetupPackaging : public Setup, public ::testing::WithParamInterface<PackagingCase> {};

TEST_P(SetupPackaging, APackagedProgramLeavesItsUpdatesToThePackage) {
    const PackagingCase& c = GetParam();
    sensors.set_packaged(c.appPackage);
    sensors.set_installed_by_package_manager(c.systemPackage);
    auto app = run_setup();
    ASSERT_TRUE(app);
    const Trace calls = shell.calls();
    // Either kind of package drops the update thread; only a program installed by hand starts one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "update thread"), c.updateThreads);
    // Start at sign-in is still synced: the hook runs whatever the package.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_autostart on"), 1);
    EXPECT_EQ(app.value()->packaged, c.appPackage);
    EXPECT_EQ(app.value()->systemPackage, c.systemPackage);
}

INSTANTIATE_TEST_SUITE_P(Packages, SetupPackaging,
                         ::testing::Values(PackagingCase{"by_hand", false, false, 1},
                                           PackagingCase{"app_package", true, false, 0},
                                           PackagingCase{"system_package", false, true, 0}),
                         [](const ::testing::TestParamInfo<PackagingCase>& param) { return param.param.name; });

TEST_F(Setup, InstallsThePanicLogInTheDataFolder) {
    env["PLUVO_DATA_DIR"] = (dir / "data").string();
    ASSERT_TRUE(run_setup());
    // A panic after setup goes to the data folder's log; only the text from " panicked at" on is
    // checked, not what precedes it.
    report_panic("panicked at x.cpp:1:2:\nlate");
    std::ifstream log(dir / "data" / "panic.log");
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find(" panicked at x.cpp:1:2:"), std::string::npos);
}

// The user meets the welcome flow again; standard error says, once, where the old store went.
TEST_F(Setup, AStoreThatCannotBeReadIsNamedOnceOnStandardError) {
    env["PLUVO_DATA_DIR"] = (dir / "data").string();
    fs::create_directories(dir / "data");
    // Text where the goal is expected makes the store unreadable.
    std::ofstream(dir / "data" / "pluvo.json") << R"({"settings":{"goalMl":"lots"}})";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(run_setup());
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string store = (dir / "data" / "pluvo.json").string();
    EXPECT_EQ(err.rfind("pluvo: " + store + " could not be read (", 0), 0u) << err;
    EXPECT_NE(err.find("; it was set aside as " + store + ".bak and Pluvo starts afresh\n"), std::string::npos) << err;
    // The message fits on exactly one line, naming the file and its .bak copy.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const Trace calls = shell.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "open_page_window dashboard"), 1);  // the welcome flow
}

TEST_F(Setup, DataFolderFromTheEnvironmentTurnsUpdatesOff) {
    env["PLUVO_DATA_DIR"] = (dir / "mine").string();
    Store store;
    store.settings.onboarded = true;
    store.settings.hideFromCapture = true;
    store.settings.launchAtLogin = false;
    write_store(dir / "mine", store);
    auto app = run_setup();
    ASSERT_TRUE(app);
    const Trace calls = shell.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "update thread"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "open_page_window dashboard"), 0);  // onboarded
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_autostart off"), 1);
    // Kept as stored, though this desktop cannot keep a window out of a screen capture.
    EXPECT_TRUE(app.value()->state.store.settings.hideFromCapture);
    // The per-user folder is never created when the environment names the folder.
    EXPECT_FALSE(fs::exists(dir / "app.pluvo.desktop"));
}

struct StoredShortcut {
    std::string text;
    std::string call;
    // Lets gtest show the stored text when it prints a failing parameter.
    friend void PrintTo(const StoredShortcut& s, std::ostream* os) { *os << '"' << s.text << '"'; }
};
class SetupShortcut : public Setup, public ::testing::WithParamInterface<StoredShortcut> {};

TEST_P(SetupShortcut, RegistersTheStoredKeysOrTheDefaultForUnreadableText) {
    env["PLUVO_DATA_DIR"] = (dir / "mine").string();
    Store store;
    store.settings.shortcut = GetParam().text;
    write_store(dir / "mine", store);
    ASSERT_TRUE(run_setup());
    const Trace calls = shell.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), GetParam().call), 1);
}

INSTANTIATE_TEST_SUITE_P(Texts, SetupShortcut,
                         ::testing::Values(StoredShortcut{"Control+Shift+KeyQ", "apply_shortcut KeyQ"},
                                           StoredShortcut{"not keys at all", "apply_shortcut KeyW"}));

TEST_F(Setup, FailuresThatEndTheProgram) {
    struct Case {
        const char* what;
        const char* error;
        const char* lastCall;
    };
    const Case cases[] = {
        {"folder", "the data folder cannot be determined", ""},  // before any window call
        {"island", "no island", "open_page_window island"},
        {"pet", "no pet", "open_page_window pet"},
        {"tray", "no tray", "tray"},
        {"engine", "no engine", "engine"},
        {"hit", "no hit thread", "hit thread"},
    };
    for (const auto& c : cases) {
        // The shell is destroyed and rebuilt in place, which gives each case an empty trace and no
        // windows while apps keeps its reference to the same object.
        shell.~SimShell();
        new (&shell) sim::SimShell();
        fail = c.what;
        if (fail == "folder") shell.set_app_data_folder(std::nullopt);
        else shell.set_app_data_folder(dir / c.what);
        if (fail == "island") shell.fail_open("island", "no island");
        if (fail == "pet") shell.fail_open("pet", "no pet");
        auto result = run_setup();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error);
        const Trace calls = shell.calls();
        // The last trace entry is the failing step itself, so nothing ran after it.
        EXPECT_EQ(calls.empty() ? std::string() : calls.back(), c.lastCall) << c.what;
    }
}

TEST_F(Setup, APetThreadOrUpdateThreadThatCannotStartIsNotFatal) {
    parts.petError = "no pet thread";
    fail = "update";
    ::testing::internal::CaptureStderr();
    auto app = run_setup();
    // The update failure is printed as part name and error, the pet failure prints nothing, and
    // setup carries on to the welcome flow.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "update: no thread\n");
    ASSERT_TRUE(app);
    EXPECT_EQ(shell.calls().back(), "focus_window dashboard");
}

TEST_F(Setup, ADemonstrationSkipsUpdatesAndTheWelcomeFlow) {
    env["PLUVO_DEMO"] = "pet";
    auto app = run_setup();
    ASSERT_TRUE(app);
    const Trace calls = shell.calls();
    // No update thread and no welcome flow: the demo seed and thread follow the hit thread
    // directly.
    const Trace tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (Trace{"engine", "hit thread", "seed_demo pet", "demo thread"}));
    EXPECT_TRUE(app.value()->demo);  // the engine leaves the news alone, start at sign-in too
}

TEST_F(Setup, AnEmptyDemonstrationNameIsADemonstrationAllTheSame) {
    env["PLUVO_DEMO"] = "";
    ASSERT_TRUE(run_setup());
    const Trace calls = shell.calls();
    const Trace tail(calls.end() - 2, calls.end());
    // Even an empty name is seeded and started.
    EXPECT_EQ(tail, (Trace{"seed_demo ", "demo thread"}));
}

TEST_F(Setup, ADemonstrationNameThatIsNotTextStartsNoDemonstration) {
    env["PLUVO_DEMO"] = "\xff\xfe";
    auto app = run_setup();
    ASSERT_TRUE(app);
    EXPECT_EQ(shell.calls().back(), "hit thread");  // no demo, no update thread, no welcome flow
    EXPECT_TRUE(app.value()->demo);                  // but set, it counts everywhere else
}

// PLUVO_NO_AUTOSTART and PLUVO_PET_WALK count when set, whatever their value.
class SetupSwitches : public Setup, public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(SetupSwitches, AnyValueTurnsTheSwitchOn) {
    // A missing value leaves both switches off, while the empty string and "0" both turn them on.
    if (GetParam()) {
        env["PLUVO_NO_AUTOSTART"] = *GetParam();
        env["PLUVO_PET_WALK"] = *GetParam();
    }
    auto app = run_setup();
    ASSERT_TRUE(app);
    EXPECT_EQ(app.value()->noAutostart, GetParam().has_value());
    ASSERT_TRUE(parts.petStart);
    EXPECT_EQ(parts.petStart->walkForever, GetParam().has_value());  // paces, never sleeps
    EXPECT_FALSE(app.value()->demo);
}

INSTANTIATE_TEST_SUITE_P(Values, SetupSwitches,
                         ::testing::Values(std::nullopt, std::optional<std::string>(""),
                                           std::optional<std::string>("0")));

TEST_F(Setup, ADemoThreadThatCannotStartIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    env["PLUVO_DEMO"] = "peek";
    env["PLUVO_DATA_DIR"] = (dir / "demo").string();
    fail = "demo";
    // Unlike the pet and update threads, a failed demo spawn panics; the empty pattern accepts any
    // standard error, and the report is checked in the log instead.
    EXPECT_EXIT((void)run_setup(), ::testing::KilledBySignal(SIGABRT), "");
    // The parent reads the panic log the child wrote into the demo data folder.
    const std::string text = read_file(dir / "demo" / "panic.log");
    EXPECT_NE(text.find(":\nfailed to spawn thread\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace pluvo
