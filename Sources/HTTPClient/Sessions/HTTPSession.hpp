#pragma once

#include "HTTPClient/Sessions/URLSession.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::HTTPClient {

// One kind of URL session: the current session, replaced by a fresh one of the same configuration when it has been
// invalidated, and every invalidated one, kept so that their running tasks are still listed.
class HTTPSession {
public:
    struct Background {
        std::string bundleIdentifier;
        std::string applicationGroupIdentifier;
        std::string backgroundURLSessionIdentifier;
        std::shared_ptr<HTTPClientDelegate> delegate;
    };
    struct Foreground {
        std::string bundleIdentifier;
        std::shared_ptr<HTTPClientDelegate> delegate;
    };
    using Kind = std::variant<Background, Foreground>;

    struct TasksByKind {
        std::vector<URLSession::Task> dataTasks;
        std::vector<URLSession::Task> uploadTasks;
        std::vector<URLSession::Task> downloadTasks;
    };

    explicit HTTPSession(Kind kind, std::shared_ptr<Net::HTTPEngine> engine = Net::HTTPEngine::shared());

    // The identifier of a background session: lower-cased, each space a full stop.
    static std::string normalizedIdentifier(std::string_view identifier);
    // The one queue, made on first use, on which every session of the process calls its delegate.
    static std::shared_ptr<Executor> delegateQueue();

    // Never an invalidated session.
    std::shared_ptr<URLSession> currentSession();
    // Marks the current session invalid; the next currentSession() makes its replacement.
    void invalidateCurrentSession();
    // The current session, then the invalidated ones.
    std::vector<std::shared_ptr<URLSession>> allSessions() const;
    // Only the current session's identifier counts.
    bool hasIdentifier(std::string_view identifier) const;

    std::vector<URLSession::Task> allTasks() const;
    TasksByKind tasksByKind() const;
    std::vector<URLSession::Task> smartDocumentUploadTasks() const;

private:
    std::shared_ptr<URLSession> makeURLSession() const;

    const Kind kind_;
    const std::shared_ptr<Net::HTTPEngine> engine_;
    mutable std::mutex mutex_;
    std::shared_ptr<URLSession> current_;
    std::vector<std::shared_ptr<URLSession>> invalidSessions_;
};

}  // namespace quoril::HTTPClient
