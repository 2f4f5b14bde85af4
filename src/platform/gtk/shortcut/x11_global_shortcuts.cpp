#include "platform/gtk/shortcut/x11_global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/key_combination.h"

namespace pluvo {

namespace {

constexpr unsigned kComboMasks = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
// A held key repeats many times a second; a press this long after the last one is not a
// repeat but a new press whose release went to another client.
constexpr Time kLostReleaseMs = 2000;

unsigned x_modifiers(uint8_t modifiers) {
    unsigned mask = 0;
    if (modifiers & kModControl) mask |= ControlMask;
    if (modifiers & kModAlt) mask |= Mod1Mask;
    if (modifiers & kModShift) mask |= ShiftMask;
    if (modifiers & kModSuper) mask |= Mod4Mask;
    return mask;
}

// The modifier bit that Num Lock sets in this server's current mapping (often Mod2), or 0.
unsigned numlock_mask(Display* dpy) {
    const KeyCode numlock = XKeysymToKeycode(dpy, XK_Num_Lock);
    if (numlock == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(dpy);
    if (map == nullptr) return 0;
    unsigned mask = 0;
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[mod * map->max_keypermod + k] == numlock) mask = 1u << mod;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

}  // namespace

struct X11GlobalShortcuts::State {
    Display* dpy = nullptr;
    GdkDisplay* gdk_display = nullptr;
    GdkWindow* root_window = nullptr;
    Window root = 0;
    std::thread::id main_thread;

    struct Grab {
        KeyCombination combo;
        unsigned keycode = 0;
        unsigned modifiers = 0;
        // The lock modifiers grabbed with it (0 for none), kept so that the very same grabs
        // are released even if the modifier mapping changed meanwhile.
        std::vector<unsigned> variants;
    };

    std::mutex mutex;  // guards handler and grabs
    Handler handler;
    std::vector<Grab> grabs;

    // Main thread only: the keycodes of registered combinations that are down now (a press
    // was delivered, its release not yet), with the combination that was pressed and the
    // server time of its last press or key repeat.
    struct Held {
        unsigned keycode = 0;
        KeyCombination combo;
        Time last = 0;
    };
    std::vector<Held> down;

    std::optional<std::string> on_main_thread(std::function<std::optional<std::string>()> job);
    std::optional<std::string> grab(const KeyCombination& combo);
    std::optional<std::string> ungrab(const KeyCombination& combo);
    GdkFilterReturn on_key_event(const XKeyEvent& ev);
};

namespace {

GdkFilterReturn root_filter(GdkXEvent* xevent, GdkEvent*, gpointer data) noexcept {
    const auto* ev = static_cast<const XEvent*>(xevent);
    auto* state = static_cast<X11GlobalShortcuts::State*>(data);
    if ((ev->type == FocusOut && ev->xfocus.mode == NotifyGrab) ||
        (ev->type == FocusIn && ev->xfocus.mode == NotifyUngrab)) {
        // Another client took the keyboard (a screen locker) or gave it back: releases may
        // have gone to it, so nothing counts as held any more.
        state->down.clear();
        return GDK_FILTER_CONTINUE;
    }
    if ((ev->type != KeyPress && ev->type != KeyRelease) || ev->xkey.send_event) {
        return GDK_FILTER_CONTINUE;
    }
    return state->on_key_event(ev->xkey);
}

struct MainThreadCall {
    std::function<std::optional<std::string>()> job;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<std::string> result;
};

gboolean run_main_thread_call(gpointer data) noexcept {
    auto& call = *static_cast<std::shared_ptr<MainThreadCall>*>(data);
    auto result = call->job();
    {
        std::lock_guard lock(call->mutex);
        call->result = std::move(result);
        call->done = true;
    }
    call->cv.notify_all();
    return G_SOURCE_REMOVE;
}

void free_main_thread_call(gpointer data) noexcept {
    delete static_cast<std::shared_ptr<MainThreadCall>*>(data);
}

}  // namespace

std::optional<unsigned> x11_keycode(std::string_view web_code) {
    auto code = linux_key_code(web_code);
    if (!code) return std::nullopt;
    return static_cast<unsigned>(*code) + 8u;
}

// GDK and its X connection belong to the main thread, so every X call runs there.
// g_main_context_invoke() is not used: while nobody runs the loop it would run the job on the
// calling thread instead.
std::optional<std::string> X11GlobalShortcuts::State::on_main_thread(
    std::function<std::optional<std::string>()> job) {
    if (std::this_thread::get_id() == main_thread) return job();
    auto call = std::make_shared<MainThreadCall>();
    call->job = std::move(job);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_main_thread_call, new std::shared_ptr<MainThreadCall>(call),
                          free_main_thread_call);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    std::unique_lock lock(call->mutex);
    call->cv.wait(lock, [&] { return call->done; });
    return std::move(call->result);
}

std::optional<std::string> X11GlobalShortcuts::State::grab(const KeyCombination& combo) {
    {
        std::lock_guard lock(mutex);
        for (const auto& g : grabs) {
            if (g.combo == combo) return std::nullopt;
        }
    }
    const auto keycode = x11_keycode(combo.code);
    int min_keycode = 0;
    int max_keycode = 0;
    XDisplayKeycodes(dpy, &min_keycode, &max_keycode);
    if (!keycode || *keycode < static_cast<unsigned>(min_keycode) ||
        *keycode > static_cast<unsigned>(max_keycode)) {
        return "the key " + combo.code + " is not on this keyboard";
    }

    Grab g;
    g.combo = combo;
    g.keycode = *keycode;
    g.modifiers = x_modifiers(combo.modifiers);
    // X matches a grab's modifiers exactly, and Caps Lock and Num Lock count as modifiers:
    // grab every lock combination so the shortcut works whatever lock lights are on.
    const unsigned numlock = numlock_mask(dpy) & ~(g.modifiers | LockMask);
    for (unsigned v : {0u, static_cast<unsigned>(LockMask), numlock, numlock | LockMask}) {
        if (std::find(g.variants.begin(), g.variants.end(), v) == g.variants.end()) {
            g.variants.push_back(v);
        }
    }

    // The error trap syncs with the server: a grab that another client holds already comes
    // back as BadAccess, reported asynchronously.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned v : g.variants) {
        XGrabKey(dpy, static_cast<int>(g.keycode), g.modifiers | v, root, False, GrabModeAsync,
                 GrabModeAsync);
    }
    const int error = gdk_x11_display_error_trap_pop(gdk_display);
    if (error != 0) {
        // Some variants may have been granted: give them back, the shortcut is all or nothing.
        // The sync makes the keys free for others once this call returns.
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned v : g.variants) {
            XUngrabKey(dpy, static_cast<int>(g.keycode), g.modifiers | v, root);
        }
        XSync(dpy, False);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        if (error == BadAccess) return shortcut_taken_message(combo);
        return "the keys " + accelerator_text(combo) + " could not be grabbed (X error " +
               std::to_string(error) + ")";
    }
    std::lock_guard lock(mutex);
    grabs.push_back(std::move(g));
    return std::nullopt;
}

std::optional<std::string> X11GlobalShortcuts::State::ungrab(const KeyCombination& combo) {
    Grab g;
    {
        std::lock_guard lock(mutex);
        auto it = std::find_if(grabs.begin(), grabs.end(),
                               [&](const Grab& x) { return x.combo == combo; });
        if (it == grabs.end()) return std::nullopt;
        g = std::move(*it);
        grabs.erase(it);
    }
    std::erase_if(down, [&](const auto& d) { return d.keycode == g.keycode; });
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned v : g.variants) {
        XUngrabKey(dpy, static_cast<int>(g.keycode), g.modifiers | v, root);
    }
    const int error = gdk_x11_display_error_trap_pop(gdk_display);
    if (error != 0) {
        return "the keys " + accelerator_text(combo) + " could not be released (X error " +
               std::to_string(error) + ")";
    }
    return std::nullopt;
}

// Runs on the main thread, inside GDK's event dispatch.
GdkFilterReturn X11GlobalShortcuts::State::on_key_event(const XKeyEvent& ev) {
    const unsigned keycode = ev.keycode;
    auto held =
        std::find_if(down.begin(), down.end(), [&](const auto& d) { return d.keycode == keycode; });

    if (ev.type == KeyRelease) {
        // The modifiers may be let go before the key, so a release is matched by key alone.
        if (held == down.end()) return GDK_FILTER_CONTINUE;
        KeyCombination combo = std::move(held->combo);
        down.erase(held);
        Handler h;
        {
            std::lock_guard lock(mutex);
            h = handler;
        }
        if (h) h(combo, ShortcutState::Released);
        return GDK_FILTER_REMOVE;
    }

    const unsigned mods = ev.state & kComboMasks;
    std::optional<KeyCombination> combo;
    Handler h;
    {
        std::lock_guard lock(mutex);
        for (const auto& g : grabs) {
            if (g.keycode == keycode && g.modifiers == mods) combo = g.combo;
        }
        h = handler;
    }
    if (!combo) return GDK_FILTER_CONTINUE;
    // With detectable auto-repeat a held key sends further presses and one release at the
    // end; those presses are not new presses of the shortcut. Repeats come many times a
    // second, so a press long after the last one means the release went elsewhere.
    if (held != down.end()) {
        const Time since = ev.time - held->last;  // server milliseconds; wraps like them
        held->last = ev.time;
        if (since <= kLostReleaseMs) return GDK_FILTER_REMOVE;
        down.erase(held);
    }
    down.push_back(Held{keycode, *combo, ev.time});
    if (h) h(*combo, ShortcutState::Pressed);
    return GDK_FILTER_REMOVE;
}

Result<std::unique_ptr<X11GlobalShortcuts>> X11GlobalShortcuts::create() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return make_error("global shortcuts need an X11 display");
    }
    auto state = std::make_unique<State>();
    state->gdk_display = display;
    state->dpy = gdk_x11_get_default_xdisplay();
    state->root_window = gdk_get_default_root_window();
    state->root = gdk_x11_get_default_root_xwindow();
    state->main_thread = std::this_thread::get_id();

    // Without it X reports a held key as release-press pairs, indistinguishable from the
    // user pressing again; with it the repeats are presses without releases.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(state->dpy, True, &supported);

    // Focus changes on the root tell of other clients' keyboard grabs.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(state->dpy, state->root, &attributes) != 0) {
        XSelectInput(state->dpy, state->root, attributes.your_event_mask | FocusChangeMask);
    }
    gdk_window_add_filter(state->root_window, root_filter, state.get());
    return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(std::move(state)));
}

X11GlobalShortcuts::X11GlobalShortcuts(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11GlobalShortcuts::~X11GlobalShortcuts() {
    State& s = *state_;
    s.on_main_thread([&s]() -> std::optional<std::string> {
        gdk_window_remove_filter(s.root_window, root_filter, &s);
        std::vector<KeyCombination> combos;
        {
            std::lock_guard lock(s.mutex);
            for (const auto& g : s.grabs) combos.push_back(g.combo);
        }
        for (const auto& c : combos) s.ungrab(c);
        return std::nullopt;
    });
}

void X11GlobalShortcuts::set_handler(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

std::optional<std::string> X11GlobalShortcuts::register_shortcut(const KeyCombination& combo) {
    return state_->on_main_thread([this, &combo] { return state_->grab(combo); });
}

std::optional<std::string> X11GlobalShortcuts::unregister_shortcut(const KeyCombination& combo) {
    return state_->on_main_thread([this, &combo] { return state_->ungrab(combo); });
}

bool X11GlobalShortcuts::shortcut_registered(const KeyCombination& combo) {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->grabs.begin(), state_->grabs.end(),
                       [&](const State::Grab& g) { return g.combo == combo; });
}

}  // namespace pluvo
