/*
 * Fetches one HTTPS address into memory with libcurl. get makes a new easy handle for each call
 * and applies fixed https-only and certificate-checking settings, the CurlOptions given at
 * construction, and the request's timeout, byte limit and Accept header before running the
 * transfer. Body bytes flow through collect into the response, and collect stops the transfer once
 * the limit would be passed.
 */
#include "updater/curl_transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pluvo {

namespace {

// libcurl's global setup must run once, before any easy handle exists; call_once keeps that true
// even when get runs on several threads at the same time.
void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::vector<uint8_t>* body;
    std::size_t maxBytes;
    bool overflow = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // The limit is inclusive. With maxBytes 1000 and 900 bytes held, a 100-byte chunk is kept, but
    // a 101-byte chunk sets overflow and none of it is added.
    if (sink->body->size() + n > sink->maxBytes) {
        sink->overflow = true;
        return 0;  // ends the transfer
    }
    sink->body->insert(sink->body->end(), data, data + n);
    return n;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

CurlTransport::CurlTransport(CurlOptions options) : options_(std::move(options)) {}

Result<HttpResponse> CurlTransport::get(const HttpRequest& request) {
    // Refused here too so the error names the address rather than a library code.
    if (!is_https_url(request.url)) return make_error("refused a non-https address: " + request.url);
    init_curl();
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return make_error("the HTTP client could not start");
    CURL* c = easy.get();

    HttpResponse response;
    Sink sink{&response.body, request.maxBytes};
    char error_text[CURL_ERROR_SIZE] = {};
    Headers headers(nullptr, &curl_slist_free_all);
    if (!request.accept.empty()) {
        headers.reset(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
    }

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (options_.caFile) {
        curl_easy_setopt(c, CURLOPT_CAINFO, options_.caFile->c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.lowSpeedTime.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
    // Lets libcurl refuse up front, with CURLE_FILESIZE_EXCEEDED, an answer whose announced length
    // is over the limit. Answers without a length are caught by collect instead.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(c);
    // Both ways the limit can end a transfer give the same message. overflow is tested first
    // because collect's refusal otherwise surfaces as a generic write error.
    if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        return make_error("the answer from " + request.url + " is larger than " + std::to_string(request.maxBytes) +
                          " bytes");
    }
    if (code != CURLE_OK) {
        std::string text = curl_easy_strerror(code);
        if (error_text[0] != '\0') text += std::string(": ") + error_text;
        return make_error(text);
    }
    // Any HTTP status, 4xx and 5xx included, comes back as a success here; judging the status is
    // left to the caller of get.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace pluvo
