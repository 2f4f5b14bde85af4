// The updater against a real HTTPS server on loopback: releases signed by the signing tool
// itself, served under a self-signed certificate, fetched with libcurl.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <string>

#include "support/sim_app.h"
#include "updater/curl_transport.h"
#include "updater/fixtures.h"
#include "updater/update_thread.h"
#include "updater/updater.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;
using testing::Certificate;
using testing::HttpsServer;
using testing::SigningKey;
using testing::TempDir;

const std::string kOldProgram = "#!/bin/sh\necho old\n";
const std::string kNewProgram = "#!/bin/sh\necho new 0.6.0\n" + std::string(3000, '#') + "\n";

// Keys, certificates and servers, made once for all tests of this program.
struct World {
    TempDir dir;
    SigningKey release;
    SigningKey other;
    Certificate cert;       // for 127.0.0.1, trusted by the updater
    Certificate wrongHost;  // for another name only
    fs::path root;
    std::unique_ptr<HttpsServer> server;
    std::unique_ptr<HttpsServer> wrongHostServer;

    World() {
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        release = testing::make_signing_key(dir.path(), "release");
        other = testing::make_signing_key(dir.path(), "other");
        cert = testing::make_certificate(dir.path(), "loopback", "IP:127.0.0.1");
        wrongHost = testing::make_certificate(dir.path(), "elsewhere", "DNS:updates.example.org");
        root = dir.path() / "www";
        fs::create_directories(root);
        server = std::make_unique<HttpsServer>(cert, root, dir.path() / "requests.log");
        wrongHostServer = std::make_unique<HttpsServer>(wrongHost, root, dir.path() / "requests.log");
    }
};

World& world() {
    static World w;  // its servers end and its folder goes when the test program ends
    return w;
}

// How one release is published on the test server.
struct Publish {
    std::string announced = "0.6.0";
    std::string trustedComment = "version:0.6.0\tplatform:" + std::string(release_target());
    // The file the maker signed (and serves); the program of this release by default.
    std::string package = kNewProgram;
    bool otherKey = false;
    bool legacy = false;
    // The bytes served may differ from the bytes signed.
    std::function<void(std::string&)> tamperPackage;
    std::function<void(std::string&)> tamperSignature;
    // The package address in the description; empty: the package on the good server.
    std::function<std::string(const std::string& packagePath)> url;
    // The whole description, replacing the one made from the fields above.
    std::function<std::string(const std::string& url, const std::string& signature)> manifest;
};

// Writes www/<name>/pluvo and www/<name>/latest.json; returns the endpoint's address.
std::string publish(const std::string& name, const Publish& p) {
    World& w = world();
    const fs::path folder = w.root / name;
    fs::create_directories(folder);
    const fs::path signed_file = w.dir.path() / ("signed-" + name);
    testing::write_file(signed_file, p.package);
    std::string sig = testing::sign_file(p.otherKey ? w.other : w.release, signed_file, p.trustedComment, p.legacy);
    if (p.tamperSignature) p.tamperSignature(sig);
    std::string served = p.package;
    if (p.tamperPackage) p.tamperPackage(served);
    testing::write_file(folder / "pluvo", served);

    const std::string package_path = "/" + name + "/pluvo";
    const std::string url = p.url ? p.url(package_path) : w.server->url(package_path);
    const std::string signature = testing::to_base64(sig);
    const std::string manifest =
        p.manifest ? p.manifest(url, signature)
                   : R"({"version":")" + p.announced + R"(","notes":"Fresher water","pub_date":"2026-12-01T10:00:00Z",)" +
                         R"("platforms":{")" + std::string(release_target()) + R"(":{"url":")" + url +
                         R"(","signature":")" + signature + R"("}}})";
    testing::write_file(folder / "latest.json", manifest);
    return w.server->url("/" + name + "/latest.json");
}

class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world().server->running()) << "the test server did not start";
        program = programs.path() / "pluvo";
        testing::write_file(program, kOldProgram);
        ::chmod(program.c_str(), 0755);
        sim.apps.set(sim.app);
        sim.state().readings.locked = true;  // away: installs go ahead at once
    }

    UpdaterSettings settings(const std::string& endpoint) {
        UpdaterSettings s;
        s.endpoint = endpoint;
        s.publicKey = world().release.publicBase64();
        s.currentVersion = "0.5.8";
        s.maxManifestBytes = 8 * 1024;
        s.maxPackageBytes = 64 * 1024;
        CurlOptions options;
        options.caFile = world().cert.certFile.string();
        options.connectTimeout = std::chrono::seconds(5);
        s.transport = std::make_shared<CurlTransport>(options);
        s.programPath = program;
        s.restart = [this] { sim.shell.restart_app(); };
        return s;
    }

    Result<Nothing> run_job(UpdaterSettings s) {
        UpdateJob job{&sim.apps, &sim.clock, std::move(s)};
        return update_future(job);
    }

    // The program file is still the old one, nothing was left beside it, no restart.
    void expect_untouched() {
        EXPECT_EQ(testing::read_file(program), kOldProgram);
        EXPECT_EQ(std::distance(fs::directory_iterator(programs.path()), fs::directory_iterator()), 1);
        EXPECT_EQ(sim.shell.restarts(), 0);
    }

    TempDir programs;
    fs::path program;
    testing::SimApp sim;
};

TEST_F(Loopback, AValidUpdateReplacesTheProgramFileAndRestarts) {
    // Set-id bits on the old file are not handed on: the new one runs as whoever starts it.
    ASSERT_EQ(::chmod(program.c_str(), 06755), 0);
    const std::string endpoint = publish("valid", {});
    auto result = run_job(settings(endpoint));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testing::read_file(program), kNewProgram);
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(std::distance(fs::directory_iterator(programs.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(sim.shell.restarts(), 1);
    // The package was asked for as a package.
    EXPECT_NE(testing::read_file(world().dir.path() / "requests.log").find("GET /valid/pluvo application/octet-stream"),
              std::string::npos);
}

TEST_F(Loopback, AValidUpdateWaitsForTheUserToBeAway) {
    sim.state().readings = {30, false, false, false};
    testing::SleepLog clock(sim.clock);
    clock.after_sleep = [&](size_t n) {
        if (n == 2) {
            EXPECT_EQ(testing::read_file(program), kOldProgram);  // downloaded, verified, waiting
            StateGuard guard = lock_state(*sim.app);
            sim.app->state.readings.idleSecs = 60;
        }
    };
    UpdateJob job{&sim.apps, &clock, settings(publish("waits", {}))};
    ::testing::internal::CaptureStderr();
    run_updater(job, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{60, 20, 21600}));
    EXPECT_EQ(testing::read_file(program), kNewProgram);
    EXPECT_EQ(sim.shell.restarts(), 1);
}

TEST_F(Loopback, LegacySignaturesTopLevelAddressesAndHttpsRedirectsAreAccepted) {
    Publish p;
    p.legacy = true;
    p.url = [](const std::string& path) {
        return world().server->url("/redirect?to=" + world().server->url(path));
    };
    p.manifest = [](const std::string& url, const std::string& signature) {
        return R"({"version":"0.6.0","url":")" + url + R"(","signature":")" + signature + R"("})";
    };
    auto result = run_job(settings(publish("legacy", p)));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testing::read_file(program), kNewProgram);
    EXPECT_EQ(sim.shell.restarts(), 1);
}

TEST_F(Loopback, NoNewerReleaseIsASilentSuccess) {
    Publish p;
    p.announced = "0.5.8";
    p.trustedComment = "version:0.5.8 platform:" + std::string(release_target());
    auto result = run_job(settings(publish("same", p)));
    ASSERT_TRUE(result) << result.error();
    expect_untouched();
    EXPECT_EQ(testing::read_file(world().dir.path() / "requests.log").find("GET /same/pluvo"), std::string::npos);
}

TEST_F(Loopback, AStalledDownloadIsAbandoned) {
    Publish p;
    p.url = [](const std::string&) { return world().server->url("/stall"); };
    UpdaterSettings s = settings(publish("stall", p));
    s.maxPackageBytes = 2 << 20;
    CurlOptions options;
    options.caFile = world().cert.certFile.string();
    options.lowSpeedBytes = 100;
    options.lowSpeedTime = std::chrono::seconds(1);
    s.transport = std::make_shared<CurlTransport>(options);
    auto result = run_job(std::move(s));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("too slow"), std::string::npos) << result.error();
    expect_untouched();
}

struct Refusal {
    std::string name;
    std::function<Publish()> publish;
    std::function<void(UpdaterSettings&)> adjust;
    std::string error;  // a part of the error text
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

std::string replace_line(std::string text, size_t index, const std::string& line) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    const size_t end = text.find('\n', start);
    return text.replace(start, end - start, line);
}

const Refusal kRefusals[] = {
    {"TamperedPackage",
     [] {
         Publish p;
         p.tamperPackage = [](std::string& bytes) { bytes[20] ^= 1; };
         return p;
     },
     {}, "the package does not match its signature"},
    {"OtherKey",
     [] {
         Publish p;
         p.otherKey = true;
         return p;
     },
     {}, ", not with the release key"},
    {"TamperedTrustedComment",
     [] {
         Publish p;
         p.tamperSignature = [](std::string& sig) { sig = replace_line(sig, 2, "trusted comment: version:0.7.0"); };
         return p;
     },
     {}, "the trusted comment does not match its signature"},
    {"SignedVersionUnlikeAnnounced",
     [] {
         Publish p;
         p.announced = "0.7.0";
         return p;
     },
     {}, "the signed version 0.6.0 is not the announced version 0.7.0"},
    {"NoSignedVersion",
     [] {
         Publish p;
         p.trustedComment = "timestamp:1765500000\tfile:pluvo\tplatform:" + std::string(release_target());
         return p;
     },
     {}, "the signature names no single version"},
    // The maker's signature on the release's build for another platform.
    {"SignedForAnotherPlatform",
     [] {
         Publish p;
         p.trustedComment = "version:0.6.0\tplatform:windows-x86_64";
         p.package = "MZ" + std::string(4000, '\0');
         return p;
     },
     {}, "the signed file is for the platform windows-x86_64, not " + std::string(release_target())},
    // Another file the maker signed for the release (here a stock program): it names no platform.
    {"AnotherFileOfTheRelease",
     [] {
         Publish p;
         p.trustedComment = "version:0.6.0";
         p.package = testing::read_file("/bin/true");
         return p;
     },
     {}, "the signature names no single platform"},
    {"TwoPlatforms",
     [] {
         Publish p;
         p.trustedComment = "version:0.6.0 platform:windows-x86_64 platform:" + std::string(release_target());
         return p;
     },
     {}, "the signature names no single platform"},
    {"UntrustedCertificate", [] { return Publish{}; },
     [](UpdaterSettings& s) {
         CurlOptions o;
         o.caFile = world().wrongHost.certFile.string();
         s.transport = std::make_shared<CurlTransport>(o);
     },
     "SSL certificate problem: self-signed certificate"},
    {"SystemAuthoritiesDoNotKnowTheTestCertificate", [] { return Publish{}; },
     [](UpdaterSettings& s) { s.transport = std::make_shared<CurlTransport>(); },
     "SSL certificate problem: self-signed certificate"},
    {"CertificateForAnotherHost", [] { return Publish{}; },
     [](UpdaterSettings& s) {
         CurlOptions o;
         o.caFile = world().wrongHost.certFile.string();
         s.transport = std::make_shared<CurlTransport>(o);
         // The same files, from the server whose certificate names another host.
         const std::string good = world().server->url("");
         s.endpoint = world().wrongHostServer->url(s.endpoint.substr(good.size()));
     },
     "no alternative certificate subject name matches target host name '127.0.0.1'"},
    {"HttpPackageAddress",
     [] {
         Publish p;
         p.url = [](const std::string& path) { return "http://127.0.0.1:9" + path; };
         return p;
     },
     {}, "refused a non-https package address: http://127.0.0.1:9/"},
    {"FilePackageAddress",
     [] {
         Publish p;
         p.url = [](const std::string&) { return std::string("file:///etc/passwd"); };
         return p;
     },
     {}, "refused a non-https package address: file:///etc/passwd"},
    {"RedirectToHttp",
     [] {
         Publish p;
         p.url = [](const std::string& path) {
             const std::string https = world().server->url(path);
             return world().server->url("/redirect?to=http" + https.substr(5));
         };
         return p;
     },
     {}, "Protocol \"http\" not supported"},
    {"RedirectToFile",
     [] {
         Publish p;
         p.url = [](const std::string&) { return world().server->url("/redirect?to=file:///etc/passwd"); };
         return p;
     },
     {}, "Protocol \"file\" not supported"},
    {"OversizedManifest",
     [] {
         Publish p;
         p.manifest = [](const std::string& url, const std::string& signature) {
             return R"({"version":"0.6.0","notes":")" + std::string(9000, 'x') + R"(","url":")" + url +
                    R"(","signature":")" + signature + R"("})";
         };
         return p;
     },
     {}, "is larger than 8192 bytes"},
    {"OversizedPackage",
     [] {
         Publish p;
         p.tamperPackage = [](std::string& bytes) { bytes += std::string(70 * 1024, 'x'); };
         return p;
     },
     {}, "is larger than 65536 bytes"},
    {"OversizedPackageWithoutLength",
     [] {
         Publish p;
         p.tamperPackage = [](std::string& bytes) { bytes += std::string(70 * 1024, 'x'); };
         p.url = [](const std::string& path) { return world().server->url("/chunked" + path); };
         return p;
     },
     {}, "is larger than 65536 bytes"},
    {"PackageNotFound",
     [] {
         Publish p;
         p.url = [](const std::string& path) { return world().server->url(path + "-missing"); };
         return p;
     },
     {}, "Download request failed with status: 404 Not Found"},
    {"ServerError",
     [] {
         Publish p;
         p.url = [](const std::string&) { return world().server->url("/status/503"); };
         return p;
     },
     {}, "Download request failed with status: 503 Service Unavailable"},
    {"DescriptionNotFound", [] { return Publish{}; },
     [](UpdaterSettings& s) { s.endpoint += "-missing"; }, "Update check failed with status: 404 Not Found"},
    {"HttpEndpoint", [] { return Publish{}; },
     [](UpdaterSettings& s) { s.endpoint = "http" + s.endpoint.substr(5); }, "the update endpoint is not an https address"},
    {"MissingUrl",
     [] {
         Publish p;
         p.manifest = [](const std::string&, const std::string& signature) {
             return R"({"version":"0.6.0","signature":")" + signature + R"("})";
         };
         return p;
     },
     {}, "the `url` field was not set on the updater response"},
    {"UnusableKey", [] { return Publish{}; }, [](UpdaterSettings& s) { s.publicKey = "bm90IGEga2V5Cg=="; },
     "the updater's public key is unusable"},
};

class Refused : public Loopback, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, NothingIsInstalled) {
    const Refusal& c = GetParam();
    UpdaterSettings s = settings(publish(c.name, c.publish()));
    if (c.adjust) c.adjust(s);
    auto result = run_job(std::move(s));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(Updater, Refused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return p.param.name; });

}  // namespace
}  // namespace pluvo
