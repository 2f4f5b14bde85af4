#include "app/startup/run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <future>
#include <memory>

#include "app/commands.h"
#include "app/dashboard_window.h"
#include "app/startup/desktop_parts.h"
#include "app/panic.h"
#include "app/shortcut_handler.h"
#include "engine/app_state.h"
#include "engine/commit.h"
#include "model/log_line.h"
#include "platform/threads.h"

namespace pluvo {

bool on_run_event(const RunEvent& event) {
    if (event.exitRequested && !event.exitCode) return false;
    return true;
}

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

AppContext build_context_on_large_stack(Threads& threads, AssetTable assets) {
    auto result = std::make_shared<std::promise<AppContext>>();
    auto future = result->get_future();
    if (threads.spawn_thread("pluvo-context", kContextStack,
                             [result, assets] { result->set_value(build_app_context(assets)); })) {
        panic(std::string("unable to create thread with 8MiB stack"));
    }
    return future.get();
}

}  // namespace

void run(ShellRuntime& runtime, Platform platform, AssetTable assets, EnvReader env, AttachBackends attach) {
    install_terminate_handler();
    Threads& threads = *platform.threads;
    // Never destroyed, as the App it holds: worker threads use it to the end of the process.
    static AppHandle& apps = *new AppHandle;

    // The single-instance guard: without a data folder of its own, a second launch only
    // brings up the dashboard of the first. With one, launches on other folders run side by
    // side, but one folder still never gets two writers.
    const std::optional<std::string> own_folder = env("PLUVO_DATA_DIR");
    if (own_folder && own_folder->empty()) {
        // An empty name would put the store in whatever folder the program was started from.
        eprint_line("pluvo: PLUVO_DATA_DIR is set but empty; name a data folder in it, or unset it");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (own_folder) {
        runtime.keep_one_writer(*own_folder);
    } else {
        runtime.register_single_instance(app_config(), [&runtime, &threads](const std::vector<std::string>& args,
                                                                             const std::string& cwd) {
            handle_second_launch(runtime.shell(), threads, args, cwd);
        });
    }
    runtime.set_command_handler([](const PageCommand& call) { return handle_command(apps, call); });

    // However the program ends (its quit, a restart, SIGTERM, the display gone), the store on
    // disk is current, or standard error and the exit code say that it is not. Nothing is
    // published: no page or tray is there to be told.
    runtime.set_before_exit([] {
        std::shared_ptr<App> app = apps.get();
        if (!app) return true;
        StateGuard guard = lock_state(*app);
        save_store(*app, app->state);
        if (!app->state.saveFailing) return true;
        eprint_line("pluvo: ending with the last save failed: changes not in " + app->storePath.string() +
                    " are lost");
        return false;
    });

    // Never destroyed: the shell serves pages from it until the process ends.
    static const AppContext& context = *new AppContext(build_context_on_large_stack(threads, assets));

    if (auto error = runtime.build(context)) panic("failed to start Pluvo: " + *error);

    platform.shell = &runtime.shell();
    if (attach) attach(platform);
    // Presses before setup has registered the App find none and are dropped.
    if (platform.shortcuts != nullptr) {
        platform.shortcuts->set_handler([](const KeyCombination& combo, ShortcutState state) {
            if (std::shared_ptr<App> app = apps.get()) handle_shortcut(*app, combo, state);
        });
    }
    // Never destroyed: the App calls into its parts until the process ends.
    static DesktopParts& parts = *new DesktopParts(apps, *platform.clock);
    runtime.run_loop(
        [platform, env] {
            auto result = setup(SetupEnv{platform, env, parts, apps, nullptr});
            if (!result) panic("Failed to setup app: " + result.error());
        },
        on_run_event);
    panic(std::string("the event loop returned"));
}

}  // namespace pluvo
