#include "platform/gtk/lean_engine.h"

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
    const char* chosen = std::getenv("PLUVO_DRAWING");
    if (chosen != nullptr && std::strcmp(chosen, "whole") == 0) return DrawingPath::whole_frames;
    if (chosen != nullptr && std::strcmp(chosen, "changes") == 0) return DrawingPath::every_view_changes;
    return DrawingPath::pet_changes;
}

}  // namespace

DrawingPath drawing_path() {
    static const DrawingPath path = choose_drawing_path();
    return path;
}

void prepare_lean_engine() {
    if (!gpu_render_node()) {
        // Software GL: painting the layers with Skia on the CPU beats painting them through
        // llvmpipe, which is left only the compositing.
        set_default("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
        // Every frame wakes each of llvmpipe's threads, one a core by default, for a view a few
        // hundred pixels across (the pet's, carried, only where it changed): one is enough.
        set_default("LP_NUM_THREADS", "1");
    }
    // Collecting the pages' small heaps in parallel only wakes more threads.
    set_default("JSC_numberOfGCMarkers", "1");
    // The optimising JavaScript tiers buy speed the pages never need and keep compiled code and
    // compiler threads around. The web processes inherit these.
    set_default("JSC_useDFGJIT", "false");
    set_default("JSC_useFTLJIT", "false");
    // This process's own watcher reads /proc/meminfo a byte per call every few seconds on
    // behalf of all web processes; with memory-pressure settings on the context (below) each
    // process watches itself, as rarely as those say.
    set_default("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
}

void apply_drawing_path(WebKitSettings* settings, std::string_view page) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    // Set either way: whole frames unless asked otherwise, whatever this WebKit's default is.
    const DrawingPath path = drawing_path();
    const gboolean changes =
        path == DrawingPath::every_view_changes || (path == DrawingPath::pet_changes && page == "pet.html") ? TRUE : FALSE;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), "UseDamagingInformationForCompositing") == 0) {
            webkit_settings_set_feature_enabled(settings, feature, changes);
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
