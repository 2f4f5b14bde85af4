/*
 * Holds the fixed table of shell commands that pages may call, which command_grants exposes to the
 * app context. shell_command_allowed permits a call only when three checks all pass: the request
 * comes from a local page, the window label appears in kGrantedWindows, and the command name
 * exactly equals an entry in the table. Any command that is not listed is refused. Both lists are
 * searched linearly on every call.
 */
#include "config/grant.h"

#include <algorithm>

namespace pluvo {
namespace {

// The default read, listen and build sets of each group, plus moving and closing a window.
// Starting at sign-in, the global shortcut and the updater are deliberately absent.
constexpr CommandGrant kGrants[] = {
    // application: 8 of 16
    {"app:name"}, {"app:version"}, {"app:identifier"}, {"app:bundle-type"}, {"app:shell-version"},
    {"app:supports-multiple-windows"}, {"app:register-listener"}, {"app:remove-listener"},
    // events: 4 of 4
    {"event:listen"}, {"event:unlisten"}, {"event:emit"}, {"event:emit-to"},
    // images: 5 of 5
    {"image:new"}, {"image:from-bytes"}, {"image:from-path"}, {"image:rgba"}, {"image:size"},
    // menus: 22 of 22
    {"menu:new"}, {"menu:append"}, {"menu:prepend"}, {"menu:insert"}, {"menu:remove"}, {"menu:remove-at"},
    {"menu:items"}, {"menu:get"}, {"menu:popup"}, {"menu:create-default"}, {"menu:set-as-app-menu"},
    {"menu:set-as-window-menu"}, {"menu:text"}, {"menu:set-text"}, {"menu:is-enabled"},
    {"menu:set-enabled"}, {"menu:set-accelerator"}, {"menu:set-as-window-list-menu"},
    {"menu:set-as-help-menu"}, {"menu:is-checked"}, {"menu:set-checked"}, {"menu:set-icon"},
    // paths: 8 of 8
    {"path:resolve-directory"}, {"path:resolve"}, {"path:normalize"}, {"path:join"}, {"path:dirname"},
    {"path:extname"}, {"path:basename"}, {"path:is-absolute"},
    // resources: 1 of 1
    {"resources:close"},
    // tray: 12 of 12
    {"tray:new"}, {"tray:get-by-id"}, {"tray:remove-by-id"}, {"tray:set-icon"}, {"tray:set-menu"},
    {"tray:set-tooltip"}, {"tray:set-title"}, {"tray:set-visible"}, {"tray:rect"},
    {"tray:set-icon-tint"}, {"tray:set-menu-on-left-click"}, {"tray:default-icon"},
    // web views: 4 of 18
    {"webview:get-all-webviews"}, {"webview:webview-position"}, {"webview:webview-size"},
    {"webview:toggle-devtools"},
    // windows: 30 of 79 (27 queries, the maximise toggle, dragging, closing)
    {"window:get-all-windows"}, {"window:scale-factor"}, {"window:inner-position"},
    {"window:outer-position"}, {"window:inner-size"}, {"window:outer-size"}, {"window:is-fullscreen"},
    {"window:is-minimized"}, {"window:is-maximized"}, {"window:is-focused"}, {"window:is-decorated"},
    {"window:is-resizable"}, {"window:is-maximizable"}, {"window:is-minimizable"},
    {"window:is-closable"}, {"window:is-visible"}, {"window:is-enabled"}, {"window:title"},
    {"window:current-monitor"}, {"window:primary-monitor"}, {"window:monitor-from-point"},
    {"window:available-monitors"}, {"window:cursor-position"}, {"window:theme"},
    {"window:is-always-on-top"}, {"window:is-on-all-workspaces"}, {"window:is-shadowed"},
    {"window:toggle-maximize"}, {"window:start-dragging"}, {"window:close"},
};

}  // namespace

// The span views the static array directly, so it stays valid for the whole program.
std::span<const CommandGrant> command_grants() { return kGrants; }

bool shell_command_allowed(std::string_view command, std::string_view window_label, bool local_page) {
    // Requests from non-local pages are refused before any lookup, whatever the command or window.
    if (!local_page) return false;
    // The window is checked before the command, so a listed command sent from an unlisted window
    // is still refused.
    if (std::find(std::begin(kGrantedWindows), std::end(kGrantedWindows), window_label) ==
        std::end(kGrantedWindows)) {
        return false;
    }
    // This is an exact string comparison: "window:close" passes, while "window:set-size" is
    // refused because it is not in the table. Every window that passes the label check gets the
    // whole table; there are no per-window grants.
    return std::any_of(std::begin(kGrants), std::end(kGrants),
                       [&](const CommandGrant& g) { return g.command == command; });
}

}  // namespace pluvo
