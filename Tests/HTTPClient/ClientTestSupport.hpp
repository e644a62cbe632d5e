#pragma once

#include "Authentication/Authentication.hpp"
#include "Encryption/PublicSignature.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Net/LoopbackPeers.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quoril::HTTPClient::testing {

// Runs the task to its end on this thread's main loop.
template <typename T>
T run(Task<T> task) {
    return MainLoop::runUntilComplete(std::move(task));
}

inline std::string text(const Data& data) {
    return std::string(data.begin(), data.end());
}

// One request as a loopback peer received it.
struct ReceivedRequest {
    std::string method;
    std::string target;
    std::string head;
    std::string body;

    // The value of the first header of that name (case-insensitive), empty when absent.
    std::string header(std::string_view name) const {
        std::string lowerHead;
        for (char c : head) lowerHead += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string key = "\r\n";
        for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        key += ":";
        auto at = lowerHead.find(key);
        if (at == std::string::npos) return {};
        auto start = head.find_first_not_of(' ', at + key.size());
        return head.substr(start, head.find("\r\n", start) - start);
    }
    // The names of the request's header fields, lower-cased, in order.
    std::vector<std::string> headerNames() const {
        std::vector<std::string> names;
        std::size_t line = head.find("\r\n");
        while (line != std::string::npos && line + 2 < head.size()) {
            auto colon = head.find(':', line + 2);
            auto next = head.find("\r\n", line + 2);
            if (colon == std::string::npos || colon > next) break;
            std::string name = head.substr(line + 2, colon - line - 2);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(name);
            line = next;
        }
        return names;
    }
};

// A plain HTTP/1.1 answer; the connection closes after it.
inline std::string answer(int status, const std::string& body, const std::string& contentType = "application/json",
                          const std::string& extraHeaders = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    return head + extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// A loopback peer that records every request and answers each with `respond` (an empty answer holds the
// connection until the client goes away).
class RecordingPeer {
public:
    using Respond = std::function<std::string(const ReceivedRequest&)>;

    explicit RecordingPeer(Respond respond)
        : respond_(std::move(respond)), peer_([this](Net::testing::PeerConnection& connection) { serve(connection); }) {}

    std::string url(const std::string& path = "/") const { return peer_.url(path); }
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve(Net::testing::PeerConnection& connection) {
        const std::string head = connection.readHead();
        if (head.empty()) return;
        ReceivedRequest request;
        request.head = head;
        request.method = head.substr(0, head.find(' '));
        const auto targetStart = head.find(' ') + 1;
        request.target = head.substr(targetStart, head.find(' ', targetStart) - targetStart);
        const std::string length = request.header("Content-Length");
        if (!length.empty()) request.body = connection.readBytes(std::stoul(length));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const std::string response = respond_(request);
        if (response.empty()) return connection.waitForClose();
        connection.write(response);
    }

    Respond respond_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    Net::testing::ScriptedPeer peer_;
};

// An environment whose base URLs all point at `baseURL`, with its files under `directory`.
inline LocalEnvironment::LocalEnvironment environmentFor(const std::string& baseURL,
                                                         const std::filesystem::path& directory) {
    LocalEnvironment::LocalEnvironment environment;
    environment.bundleIdentifier = [] { return std::string("app.test"); };
    environment.applicationGroupIdentifier = [] { return std::string("group.app.test"); };
    environment.backgroundURLSessionIdentifier = [] { return std::string("Test Background"); };
    environment.fileSystem = [directory] { return FileSystem(directory); };
    auto settings = LocalEnvironment::SettingsStore::fake();
    const boost::urls::url base(baseURL);
    settings.httpAPIBaseURL = [base] { return base; };
    settings.httpUploadAPIBaseURL = [base] { return base; };
    settings.quorilBaseURL = [base] { return base; };
    environment.settingsStore = [settings] { return settings; };
    return environment;
}

inline Models::InProgressDownload inProgressDownload() {
    return {Identifier::random(16), Identifier::random(16), Identifier::random(16), Identifier::random(16), 0, 0, Date{}};
}

inline Models::InProgressUpload inProgressUpload(std::string relativePath) {
    return {Identifier::random(16), Identifier::random(16), Identifier::random(16), Identifier::random(16),
            std::move(relativePath), 0, 0, Date{}};
}

// A device with a real signing key pair, so that its nonces verify.
inline Models::CurrentDevice signingDevice() {
    auto signing = Encryption::PublicSignature::makeKeyPair();
    return Models::CurrentDevice{Identifier::random(16),
                                 "Office",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Data(32, 0x01), Data(32, 0x11)),
                                 Models::KeyPair(signing.publicKey, signing.privateKey),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

}  // namespace quoril::HTTPClient::testing
