#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/result.h"

namespace pluvo {

struct HttpRequest {
    std::string url;
    std::string accept;
    // A body larger than this is refused, whether announced or sent.
    std::size_t maxBytes = 0;
    // The whole request, redirects included, ends after this long.
    std::chrono::seconds timeout{60};
};

struct HttpResponse {
    long status = 0;
    std::vector<uint8_t> body;
};

// How the updater reaches the update server: one GET at a time. The error text is for a
// request that got no complete answer (refused address, certificate, timeout, size cap);
// an answer with any status is a response.
class UpdateTransport {
public:
    virtual ~UpdateTransport() = default;
    virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

// "404 Not Found": the status code and its standard reason phrase (the code alone when it
// has none).
std::string status_text(long status);

// Whether `url` starts with "https://" (any letter case) and names a host.
bool is_https_url(const std::string& url);

}  // namespace pluvo
