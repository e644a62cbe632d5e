#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quoril::Net::testing {

inline int listenOnLoopback(unsigned short& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// One accepted connection of a scripted peer.
class PeerConnection {
public:
    explicit PeerConnection(int fd) : fd_(fd) {}
    ~PeerConnection() { ::close(fd_); }

    // The request line and headers, up to the blank line; empty when the client went away.
    std::string readHead() {
        while (buffer_.find("\r\n\r\n") == std::string::npos) {
            if (!fill()) return {};
        }
        auto end = buffer_.find("\r\n\r\n") + 4;
        auto head = buffer_.substr(0, end);
        buffer_.erase(0, end);
        return head;
    }
    std::string readBytes(std::size_t count) {
        while (buffer_.size() < count) {
            if (!fill()) break;
        }
        auto bytes = buffer_.substr(0, count);
        buffer_.erase(0, bytes.size());
        return bytes;
    }
    void write(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            auto n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }
    // Blocks until the client closes its side.
    void waitForClose() {
        while (fill()) {
        }
    }

private:
    bool fill() {
        char chunk[4096];
        auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    std::string buffer_;
};

// A plain HTTP/1.1 peer on loopback that runs a script for each connection, each on its own thread.
class ScriptedPeer {
public:
    using Script = std::function<void(PeerConnection&)>;

    explicit ScriptedPeer(Script script) : script_(std::move(script)) {
        listener_ = listenOnLoopback(port_);
        acceptor_ = std::thread([this] {
            for (;;) {
                int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(mutex_);
                if (fd < 0 || stopping_) {
                    if (fd >= 0) ::close(fd);
                    return;
                }
                connections_.push_back(fd);
                handlers_.emplace_back([this, fd] {
                    {
                        PeerConnection connection(::dup(fd));
                        script_(connection);
                    }
                    // The script is done with the connection: the client sees it close.
                    ::shutdown(fd, SHUT_RDWR);
                });
            }
        });
    }
    ~ScriptedPeer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Kept-alive connections would hold their scripts in a read for ever.
            for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
        }
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        for (auto& handler : handlers_) handler.join();
        for (int fd : connections_) ::close(fd);
        ::close(listener_);
    }

    unsigned short port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    Script script_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<int> connections_;
    std::vector<std::thread> handlers_;
    std::thread acceptor_;
};

// Debian's nghttpd serving a directory over HTTP/2 with TLS (ALPN h2), echoing upload bodies, with a certificate for
// 127.0.0.1 made by the openssl command.
class NghttpdPeer {
public:
    explicit NghttpdPeer(const std::filesystem::path& root, const std::filesystem::path& keys) {
        key_ = keys / "nghttpd-key.pem";
        certificate_ = keys / "nghttpd-certificate.pem";
        const std::string makeCertificate =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key_.string() + "' -out '" + certificate_.string() + "' 2>/dev/null";
        if (std::system(makeCertificate.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
        int probe = listenOnLoopback(port_);
        ::close(probe);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> arguments = {
            "nghttpd",     "--echo-upload",      "-v", "-a", "127.0.0.1", "-d", root.string(), std::to_string(port_),
            key_.string(), certificate_.string()};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "nghttpd", &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("nghttpd is missing (Debian package nghttp2-server)");
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // nghttpd says where it listens once it does.
        std::string output;
        char chunk[256];
        while (output.find("listen") == std::string::npos) {
            auto n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) throw std::runtime_error("nghttpd did not start: " + output);
            output.append(chunk, static_cast<std::size_t>(n));
        }
        output_ = out[0];
        // Keep draining its log so that it never blocks on a full pipe.
        drain_ = std::thread([fd = output_] {
            char sink[4096];
            while (::read(fd, sink, sizeof sink) > 0) {
            }
        });
    }
    ~NghttpdPeer() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        drain_.join();
        ::close(output_);
    }

    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    const std::filesystem::path& certificate() const { return certificate_; }

private:
    std::filesystem::path key_;
    std::filesystem::path certificate_;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    int output_ = -1;
    std::thread drain_;
};

}  // namespace quoril::Net::testing
