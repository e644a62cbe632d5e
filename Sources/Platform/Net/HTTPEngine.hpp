#pragma once

#include "Platform/Async/Executor.hpp"
#include "Platform/Foundation/Data.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quoril::Net {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";
    std::string url;
    HeaderFields headers;
    // No body, bytes in memory, or a file read while it is sent.
    std::variant<std::monostate, Data, std::filesystem::path> body;
    // Fails the transfer when nothing moves for this long (connecting included); never a limit on the whole.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // A limit on the whole transfer, for short probes only.
    std::optional<std::chrono::milliseconds> totalTimeout;
    // Follows redirects, unless the request carries a credential or device header: those never go to another
    // address.
    bool followRedirects = false;
    // When given, the only certificates trusted for https (a PEM file); otherwise the system's.
    std::optional<std::filesystem::path> trustedCertificatesFile;

    std::optional<std::string> header(std::string_view name) const;
};

struct Response {
    long statusCode = 0;
    HeaderFields headers;
    std::string url;
    std::int64_t expectedContentLength = -1;
    // 1 for HTTP/1.x, 2 for HTTP/2.
    int httpVersion = 0;

    // The first field of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
    // The Content-Type's type and subtype, lower-cased, without parameters.
    std::optional<std::string> mimeType() const;
};

struct Completion {
    std::optional<Response> response;
    std::exception_ptr error;  // NSURLErrorDomain (URLError.hpp); cancelled for a cancelled task
    // Connections this transfer had to open: 0 when it rode an open one.
    std::int64_t newConnections = 0;
};

// Everything a transfer reports, each on the delegate queue, in the order libcurl produced it.
struct TaskCallbacks {
    std::function<void(const Response&)> didReceiveResponse;
    // Body bytes of a transfer that keeps its body in memory.
    std::function<void(Data)> didReceiveData;
    // Bytes sent now, sent so far, and the body's size.
    std::function<void(std::int64_t, std::int64_t, std::int64_t)> didSendBodyData;
    // Bytes written now, written so far, and the expected size (-1 when unknown), for a download to a file.
    std::function<void(std::int64_t, std::int64_t, std::int64_t)> didWriteData;
    // The finished download's file; removed after the call unless the callback moved it.
    std::function<void(const std::filesystem::path&)> didFinishDownloading;
    std::function<void(const Completion&)> didComplete;
};

struct TaskOptions {
    // Where the body of a download goes while it arrives; absent keeps the body in memory.
    std::optional<std::filesystem::path> downloadDirectory;
};

// One libcurl multi handle run by its own thread. Other threads create, resume and cancel transfers through a
// queue; every easy handle is touched by that thread only. Task identifiers are unique in the process. https
// speaks HTTP/2 when the server offers it (ALPN) and parallel transfers to one host share its connection; plain
// http speaks HTTP/1.1.
class HTTPEngine {
public:
    static std::shared_ptr<HTTPEngine> make();
    // The process's engine, made on first use.
    static std::shared_ptr<HTTPEngine> shared();
    ~HTTPEngine();
    HTTPEngine(const HTTPEngine&) = delete;
    HTTPEngine& operator=(const HTTPEngine&) = delete;

    // A suspended transfer: nothing goes out before resume(). Throws the Cocoa error fileNoSuchFile when the body
    // file cannot be opened, and std::invalid_argument for a header that would break the request (CR, LF, NUL).
    std::int64_t makeTask(Request request, TaskOptions options, std::shared_ptr<Executor> delegateQueue,
                          TaskCallbacks callbacks);
    void resume(std::int64_t taskID);
    // The transfer stops and completes with URLError cancelled; an unknown or finished task is ignored.
    void cancel(std::int64_t taskID);

private:
    struct Impl;
    HTTPEngine();
    std::unique_ptr<Impl> impl_;
};

}  // namespace quoril::Net
