#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "updater/transport.h"

namespace pluvo {

struct CurlOptions {
    // Trust only the certificates in this file; nothing: the system's trusted authorities.
    std::optional<std::string> caFile;
    std::chrono::seconds connectTimeout{20};
    // A transfer slower than lowSpeedBytes per second for lowSpeedTime is abandoned.
    long lowSpeedBytes = 512;
    std::chrono::seconds lowSpeedTime{30};
    long maxRedirects = 5;
    std::string userAgent = "Pluvo";
};

// HTTPS through libcurl: https only, also on every redirect; the peer's certificate and host
// name are always verified.
class CurlTransport final : public UpdateTransport {
public:
    explicit CurlTransport(CurlOptions options = {});
    Result<HttpResponse> get(const HttpRequest& request) override;

private:
    CurlOptions options_;
};

}  // namespace pluvo
