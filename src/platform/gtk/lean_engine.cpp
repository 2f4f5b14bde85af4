#include "platform/gtk/lean_engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace pluvo::gtk {
namespace {

// How often the web and network processes look at their own memory. WebKit's default is a few
// seconds; a page that changes a number a minute has nothing to react to that fast.
constexpr double kMemoryPollSeconds = 60.0;

// Sets a variable only when the user has not: their own choice wins.
void set_default(const char* name, const char* value) { setenv(name, value, 0); }

// Loads the EGL dispatcher's vendor list once, empty, for this process only. libEGL reads the
// list on first use and keeps it, so the variable is put back at once and the web processes,
// started later, still find their drivers.
void load_no_egl_vendor() {
    using QueryString = const char* (*)(void*, int);
    auto query = reinterpret_cast<QueryString>(dlsym(RTLD_DEFAULT, "eglQueryString"));
    if (query == nullptr) return;  // a WebKit without EGL: nothing to keep out
    constexpr const char* kVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";
    if (std::getenv(kVendors) != nullptr) return;  // the user picked the drivers
    setenv(kVendors, "/dev/null", 1);
    constexpr int kEglExtensions = 0x3055;
    (void)query(nullptr, kEglExtensions);
    unsetenv(kVendors);
}

// A GPU's render node this user may draw with. Software GL (llvmpipe) has none.
bool gpu_render_node() {
    for (int minor = 128; minor < 136; ++minor) {
        const std::string node = "/dev/dri/renderD" + std::to_string(minor);
        const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

DrawingPath choose_drawing_path() {
    if (const char* chosen = std::getenv("PLUVO_DRAWING")) {
        if (std::strcmp(chosen, "composited") == 0) return DrawingPath::composited;
        if (std::strcmp(chosen, "composited-damage") == 0) return DrawingPath::composited_damage;
        if (std::strcmp(chosen, "repaint") == 0) return DrawingPath::repaint;
    }
    return DrawingPath::composited;
}

}  // namespace

DrawingPath drawing_path() {
    static const DrawingPath path = choose_drawing_path();
    return path;
}

void prepare_lean_engine() {
    if (drawing_path() == DrawingPath::repaint) {
        // GDK would probe GLX (and load the GL drivers with their compiler) for widgets we never
        // have.
        set_default("GDK_GL", "disable");
        // WebKit's side of this process would open an EGL display for hardware-accelerated pages.
        load_no_egl_vendor();
    } else if (!gpu_render_node()) {
        // Composited on software GL: painting the layers with Skia on the CPU beats painting
        // them through llvmpipe.
        set_default("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    }
    // The optimising JavaScript tiers buy speed the pages never need and keep compiled code and
    // compiler threads around. The web processes inherit these.
    set_default("JSC_useDFGJIT", "false");
    set_default("JSC_useFTLJIT", "false");
    // This process's own watcher reads /proc/meminfo a byte per call every few seconds on
    // behalf of all web processes; with memory-pressure settings on the context (below) each
    // process watches itself, as rarely as those say.
    set_default("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
}

void apply_drawing_path(WebKitSettings* settings) {
    if (drawing_path() == DrawingPath::repaint) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        return;
    }
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    // Set either way: whole frames unless asked otherwise, whatever this WebKit's default is.
    const gboolean damage = drawing_path() == DrawingPath::composited_damage ? TRUE : FALSE;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), "UseDamagingInformationForCompositing") == 0) {
            webkit_settings_set_feature_enabled(settings, feature, damage);
        }
    }
    webkit_feature_list_unref(features);
}

WebKitWebContext* new_lean_web_context() {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
    // For the network process: must come before the first one starts.
    webkit_website_data_manager_set_memory_pressure_settings(pressure);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    g_object_unref(data);
    webkit_memory_pressure_settings_free(pressure);
    // Local pages need no browser caches, and a web process whose last page closed ends instead
    // of waiting in a cache for a next site.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

}  // namespace pluvo::gtk
