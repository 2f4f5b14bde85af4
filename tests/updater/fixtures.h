#pragma once

// What the updater's tests run against: throwaway minisign keys made by the signing tool
// itself, self-signed certificates made by openssl, and an HTTPS server on loopback.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_clock.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo::testing {

// Runs a shell command line; its exit status (non-zero also when it could not run).
int run_command(const std::string& command_line);

std::string to_base64(const std::string& bytes);

// A key pair made by `minisign -G`.
struct SigningKey {
    std::filesystem::path secretFile;
    std::filesystem::path publicFile;
    std::string publicBase64() const;  // Base64 of the public-key file, as the build settings hold it
};

// Makes a key pair in `folder` under `name`.
SigningKey make_signing_key(const std::filesystem::path& folder, const std::string& name);
// Signs `file` with `minisign -S` (the legacy "Ed" format when `legacy`) and the trusted
// comment; returns the signature file's text.
std::string sign_file(const SigningKey& key, const std::filesystem::path& file, const std::string& trustedComment,
                      bool legacy = false);

// A self-signed certificate and its key, for the names in `subjectAltName` (e.g. "IP:127.0.0.1").
struct Certificate {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};
Certificate make_certificate(const std::filesystem::path& folder, const std::string& name,
                             const std::string& subjectAltName);

// The test server (tests/updater/https_server.mjs) on a free loopback port.
class HttpsServer {
public:
    HttpsServer(const Certificate& cert, const std::filesystem::path& root, const std::filesystem::path& log);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool running() const { return port_ != 0; }
    // "https://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// The sim clock, with every sleep noted and a hook that runs after it (to change the world
// while the thread sleeps).
class SleepLog final : public Clock {
public:
    explicit SleepLog(sim::SimClock& inner) : inner_(inner) {}
    LocalNow local_now() override { return inner_.local_now(); }
    Instant instant_now() override { return inner_.instant_now(); }
    void sleep(Duration d) override {
        sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(d).count());
        inner_.sleep(d);
        if (after_sleep) after_sleep(sleeps.size());
    }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                    const std::function<bool()>& ready) override {
        return inner_.wait_until(lock, cv, deadline, ready);
    }

    std::vector<int64_t> sleeps;
    std::function<void(size_t count)> after_sleep;

private:
    sim::SimClock& inner_;
};

}  // namespace pluvo::testing
