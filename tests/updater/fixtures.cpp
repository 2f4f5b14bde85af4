/*
 * Helpers for the updater tests, which rely on outside tools on the PATH: shell commands, base64
 * through libsodium, minisign keys and signatures, a self-signed openssl certificate, and a local
 * HTTPS server. Each tool writes its files into the folder given, and the helpers throw when the
 * tool fails. Paths and comments are put into the command line between single quotes. HttpsServer
 * spawns a node script, reads the port the script prints first, and stops it on destruction.
 */
#include "updater/fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <cstdlib>
#include <stdexcept>

// The spawned server inherits the test's environment through this.
extern char** environ;

namespace pluvo::testing {

namespace fs = std::filesystem;

// Returns the command's exit code, or -1 when system() fails or the command did not exit normally,
// for example when a signal killed it.
int run_command(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string to_base64(const std::string& bytes) {
    // The encoded length libsodium gives includes room for a terminating NUL.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The whole public key file is encoded, not just the key inside it.
std::string SigningKey::publicBase64() const { return to_base64(read_file(publicFile)); }

// -W makes the secret key without a password, so signing needs no input.
SigningKey make_signing_key(const fs::path& folder, const std::string& name) {
    SigningKey key{folder / (name + ".key"), folder / (name + ".pub")};
    const std::string cmd = "minisign -G -W -p '" + key.publicFile.string() + "' -s '" + key.secretFile.string() +
                            "' >/dev/null 2>&1";
    if (run_command(cmd) != 0) throw std::runtime_error("minisign -G failed (is minisign installed?)");
    return key;
}

// legacy adds -l to the minisign call. The signature goes to the file's name plus ".minisig", and
// its contents are returned.
std::string sign_file(const SigningKey& key, const fs::path& file, const std::string& trustedComment, bool legacy) {
    const fs::path sig = file.string() + ".minisig";
    const std::string cmd = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + key.secretFile.string() +
                            "' -m '" + file.string() + "' -x '" + sig.string() + "' -t '" + trustedComment +
                            "' >/dev/null 2>&1";
    if (run_command(cmd) != 0) throw std::runtime_error("minisign -S failed");
    return read_file(sig);
}

// A P-256 key without a passphrase (-nodes), valid for two days, with the subjectAltName given, so
// the tests can choose which host names it covers.
Certificate make_certificate(const fs::path& folder, const std::string& name, const std::string& subjectAltName) {
    Certificate c{folder / (name + ".crt"), folder / (name + ".pem")};
    const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                            " -subj '/CN=pluvo test' -addext 'subjectAltName=" +
                            subjectAltName + "' -keyout '" +
                            c.keyFile.string() + "' -out '" + c.certFile.string() + "' >/dev/null 2>&1";
    if (run_command(cmd) != 0) throw std::runtime_error("openssl req failed");
    return c;
}

HttpsServer::HttpsServer(const Certificate& cert, const fs::path& root, const fs::path& log) {
    int in_pipe[2];
    int out_pipe[2];
    // If either pipe cannot be made, the server is not started.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return;
    }
    // The script is found under PLUVO_SOURCE_DIR, or else under the current folder.
    const char* source = std::getenv("PLUVO_SOURCE_DIR");
    const std::string script = (fs::path(source ? source : ".") / "tests/updater/https_server.mjs").string();
    std::vector<std::string> args = {"node",  script,
                                     "--cert", cert.certFile.string(),
                                     "--key",  cert.keyFile.string(),
                                     "--root", root.string(),
                                     "--log",  log.string(),
                                     "--lifetime", "120"};
    std::vector<char*> argv;
    // argv points into the strings in args, so args must outlive the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the in pipe's read end becomes stdin and the out pipe's write end becomes
    // stdout.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // The parent now holds only the write end of the child's stdin, kept until destruction, and
    // the read end of its stdout, so reading sees end of file once the child is gone.
    stdin_ = in_pipe[1];
    // When the spawn fails, pid_ is set to -1 so the destructor neither signals nor waits.
    if (rc != 0) {
        pid_ = -1;
        ::close(out_pipe[0]);
        return;
    }
    // The port, within ten seconds.
    std::string line;
    pollfd p{out_pipe[0], POLLIN, 0};
    // Reads until a newline arrives, ten seconds pass without data, or the output ends.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10'000) > 0) {
        char buf[64];
        const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(out_pipe[0]);
    // If no number arrived, atoi gives 0.
    port_ = std::atoi(line.c_str());
}

// Closes the server's stdin first, then sends SIGTERM and waits, so the child is reaped.
HttpsServer::~HttpsServer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace pluvo::testing
