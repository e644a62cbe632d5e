#pragma once

// The quoril-server binary as a child process on loopback, with its development switches on: e-mail codes go to
// its outbox and the development identity-token issuer is trusted. It keeps its port across restarts, so that
// installations reconnect to the same address.
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "Platform/Foundation/Data.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quoril::testing {

// The last code the outbox holds for the address, or nothing.
inline std::string outboxCode(const std::filesystem::path& outbox, const std::string& address) {
    std::ifstream file(outbox);
    std::string line, found;
    while (std::getline(file, line))
        if (line.starts_with(address + " ")) found = line.substr(address.size() + 1);
    return found;
}

// Whether the server at the port accepts a new socket of the device (a fresh, valid connect nonce).
inline bool acceptsSocket(unsigned short port, const std::string& deviceID, const Data& signingPrivateKey,
                          const std::string& secret) {
    namespace beast = boost::beast;
    boost::asio::io_context context;
    beast::websocket::stream<beast::tcp_stream> socket(context);
    beast::get_lowest_layer(socket).connect({boost::asio::ip::make_address("127.0.0.1"), port});
    beast::error_code error;
    socket.handshake("127.0.0.1",
                     "/socket/websocket?device_id=" + deviceID + "&shared_secret=" + secret + "&connect_nonce=" +
                         HTTPClient::makeConnectNonce(signingPrivateKey) + "&vsn=2.0.0",
                     error);
    return !error;
}

class ServerProcess {
public:
    explicit ServerProcess(std::filesystem::path folder, std::string binary = QUORIL_SERVER_BINARY)
        : folder_(std::move(folder)), binary_(std::move(binary)) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "secret") << secret_ << "\n";
        start();
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the binary and returns once it says it listens; the first start picks a free port.
    void start() {
        if (pid_ > 0) throw std::logic_error("the server is running");
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the server's output");
        const std::vector<std::string> arguments{binary_,
                                                 "--port",
                                                 std::to_string(port_),
                                                 "--data-dir",
                                                 dataDirectory().string(),
                                                 "--shared-secret-file",
                                                 (folder_ / "secret").string(),
                                                 "--dev-email-outbox",
                                                 "--dev-identity-tokens"};
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const int spawned = ::posix_spawn(&pid_, binary_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (spawned != 0) {
            ::close(output[0]);
            pid_ = -1;
            throw std::runtime_error("cannot start " + binary_);
        }
        const std::string marker = "quoril-server listening on 127.0.0.1:";
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::size_t at = std::string::npos;
        while ((at = text.find(marker)) == std::string::npos || text.find('\n', at) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd readable{output[0], POLLIN, 0};
            char buffer[512];
            ssize_t count = 0;
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
                (count = ::read(output[0], buffer, sizeof buffer)) <= 0) {
                ::close(output[0]);
                stop();
                throw std::runtime_error("the server did not start: " + text);
            }
            text.append(buffer, static_cast<std::size_t>(count));
        }
        port_ = static_cast<unsigned short>(std::stoi(text.substr(at + marker.size())));
        // The rest of its output is read away, so that the server never blocks on a full pipe.
        drain_ = std::thread([descriptor = output[0]] {
            char buffer[512];
            while (::read(descriptor, buffer, sizeof buffer) > 0) {
            }
            ::close(descriptor);
        });
    }

    // Ends the server as an operator would (SIGTERM) and expects it to exit cleanly.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (drain_.joinable()) drain_.join();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server's exit status " << status;
    }

    void restart() {
        stop();
        start();
    }

    unsigned short port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& secret() const { return secret_; }
    std::filesystem::path dataDirectory() const { return folder_ / "data"; }
    std::string codeSentTo(const std::string& address) const {
        return outboxCode(dataDirectory() / "email-outbox", address);
    }

private:
    std::filesystem::path folder_;
    std::string binary_;
    std::string secret_ = "loopback-secret";
    unsigned short port_ = 0;
    pid_t pid_ = -1;
    std::thread drain_;
};

}  // namespace quoril::testing
