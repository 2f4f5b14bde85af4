/*
 * Two helpers for transports: a readable form of an HTTP status code, and a check that an address
 * uses https and names a host.
 */
#include "updater/transport.h"

#include <cctype>

namespace pluvo {

std::string status_text(long status) {
    const char* reason = nullptr;
    switch (status) {
        case 200: reason = "OK"; break;
        case 201: reason = "Created"; break;
        case 202: reason = "Accepted"; break;
        case 204: reason = "No Content"; break;
        case 206: reason = "Partial Content"; break;
        case 301: reason = "Moved Permanently"; break;
        case 302: reason = "Found"; break;
        case 303: reason = "See Other"; break;
        case 304: reason = "Not Modified"; break;
        case 307: reason = "Temporary Redirect"; break;
        case 308: reason = "Permanent Redirect"; break;
        case 400: reason = "Bad Request"; break;
        case 401: reason = "Unauthorized"; break;
        case 403: reason = "Forbidden"; break;
        case 404: reason = "Not Found"; break;
        case 405: reason = "Method Not Allowed"; break;
        case 406: reason = "Not Acceptable"; break;
        case 408: reason = "Request Timeout"; break;
        case 410: reason = "Gone"; break;
        case 429: reason = "Too Many Requests"; break;
        case 500: reason = "Internal Server Error"; break;
        case 501: reason = "Not Implemented"; break;
        case 502: reason = "Bad Gateway"; break;
        case 503: reason = "Service Unavailable"; break;
        case 504: reason = "Gateway Timeout"; break;
        default: break;
    }
    // Known codes get their reason phrase, as in "404 Not Found"; any other number, such as 418,
    // is shown alone.
    std::string text = std::to_string(status);
    if (reason != nullptr) text += std::string(" ") + reason;
    return text;
}

bool is_https_url(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    const char host = url[scheme.size()];
    return host != '/' && host != '?' && host != '#';
}

}  // namespace pluvo
