#include "platform/gtk/page_scheme.h"

#include <libsoup/soup.h>

#include <cstring>
#include <string>

#include "platform/panic.h"
#include "config/assets.h"
#include "config/csp.h"
#include "platform/gtk/gtk_shell.h"

namespace pluvo::gtk {
namespace {

void serve(WebKitURISchemeRequest* request, GtkShell& shell) {
    const AppContext& context = shell.context();
    // The path alone: the query and the fragment never choose a file.
    std::string path = "/";
    // A URI that does not parse keeps the path "/".
    if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr)) {
        path = g_uri_get_path(uri);
        g_uri_unref(uri);
    }
    // Each request passes a new nonce to serve_asset together with the configured policy.
    auto served = serve_asset(context.assets, context.config->contentSecurityPolicy, path, fresh_nonce());
    // No asset for the path: the request ends with a not-found error and no response.
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const gsize size = served->body.size();
    GBytes* bytes = g_bytes_new(served->body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    // Text types and JSON get a UTF-8 charset, so "text/html" becomes "text/html; charset=utf-8";
    // every other type goes out unchanged.
    const bool text = served->mime.rfind("text/", 0) == 0 || served->mime == "application/json";
    const std::string content_type = text ? served->mime + "; charset=utf-8" : served->mime;
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    // The policy header is added only for assets served with a policy.
    if (served->policy) soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

bool is_page_uri(const char* uri) {
    if (uri == nullptr) return false;
    const std::size_t n = std::strlen(kPageOrigin);
    return std::strncmp(uri, kPageOrigin, n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

void register_page_scheme(WebKitWebContext* context, GtkShell& shell) {
    webkit_web_context_register_uri_scheme(
        context, kPageScheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
            guard_boundary([&] { serve(request, *static_cast<GtkShell*>(data)); });
        },
        &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Pages here are a secure context, and their module scripts may load from their own origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace pluvo::gtk
