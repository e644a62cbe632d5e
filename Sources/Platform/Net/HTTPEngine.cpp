#include "Platform/Net/HTTPEngine.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"
#include "Platform/Net/URLError.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace quoril::Net {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> findHeader(const HeaderFields& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Headers whose value proves who is asking: a redirect must never carry them to another address.
bool carriesCredentials(const HeaderFields& headers) {
    static constexpr std::string_view names[] = {"authorization",  "proxy-authorization", "cookie",         "x-api-key",
                                                 "x-goog-api-key", "x-velmora-device-id", "x-velmora-nonce"};
    for (const auto& [key, value] : headers)
        for (auto name : names)
            if (equalsIgnoringCase(key, name)) return true;
    return false;
}

bool isSafeHeaderText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::atomic<std::int64_t> nextTaskID{1};

void initializeCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
    return findHeader(headers, name);
}

std::optional<std::string> Response::header(std::string_view name) const {
    return findHeader(headers, name);
}

std::optional<std::string> Response::mimeType() const {
    auto contentType = header("Content-Type");
    if (!contentType) return std::nullopt;
    std::string_view type = *contentType;
    type = trimmed(type.substr(0, type.find(';')));
    if (type.empty()) return std::nullopt;
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

namespace {

struct Transfer {
    std::int64_t id = 0;
    Request request;
    TaskOptions options;
    std::shared_ptr<Executor> queue;
    std::shared_ptr<const TaskCallbacks> callbacks;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool added = false;

    // The request body.
    UniqueFd bodyFd;
    std::int64_t bodySize = 0;
    std::size_t bodyOffset = 0;
    bool bodyReadFailed = false;
    std::int64_t reportedSent = 0;

    // The response as it arrives.
    HeaderFields headers;
    bool responseDelivered = false;
    Response response;

    // A download's file.
    UniqueFd downloadFd;
    std::filesystem::path downloadPath;
    std::int64_t written = 0;
    bool downloadWriteFailed = false;

    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (!downloadPath.empty()) {
            std::error_code ignored;
            std::filesystem::remove(downloadPath, ignored);
        }
    }

    template <typename Work>
    void post(Work work) {
        queue->post([callbacks = callbacks, work = std::move(work)]() mutable { work(*callbacks); });
    }

    Response currentResponse() {
        Response result;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        result.statusCode = status;
        result.headers = headers;
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) result.url = url;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
            result.expectedContentLength = length;
        }
        long version = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
        result.httpVersion = version == CURL_HTTP_VERSION_2_0 ? 2 : version == CURL_HTTP_VERSION_3 ? 3 : 1;
        return result;
    }

    void deliverResponse() {
        if (responseDelivered) return;
        responseDelivered = true;
        response = currentResponse();
        post([response = response](const TaskCallbacks& c) {
            if (c.didReceiveResponse) c.didReceiveResponse(response);
        });
    }
};

std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    std::string_view line(buffer, size * count);
    if (line.starts_with("HTTP/")) {
        // A new response begins: an interim 100 Continue or a redirect that is followed leaves nothing behind.
        transfer.headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        transfer.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                      std::string(trimmed(line.substr(colon + 1))));
    }
    return size * count;
}

std::size_t onBody(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const auto length = size * count;
    transfer.deliverResponse();
    if (transfer.downloadFd) {
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(buffer), length);
        if (writeAll(transfer.downloadFd.get(), bytes) != 0) {
            transfer.downloadWriteFailed = true;
            return 0;
        }
        transfer.written += static_cast<std::int64_t>(length);
        transfer.post([now = static_cast<std::int64_t>(length), total = transfer.written,
                       expected = transfer.response.expectedContentLength](const TaskCallbacks& c) {
            if (c.didWriteData) c.didWriteData(now, total, expected);
        });
        return length;
    }
    Data bytes(reinterpret_cast<const std::uint8_t*>(buffer), reinterpret_cast<const std::uint8_t*>(buffer) + length);
    transfer.post([bytes = std::move(bytes)](const TaskCallbacks& c) mutable {
        if (c.didReceiveData) c.didReceiveData(std::move(bytes));
    });
    return length;
}

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const auto capacity = size * count;
    if (auto* memory = std::get_if<Data>(&transfer.request.body)) {
        const auto length = std::min(capacity, memory->size() - transfer.bodyOffset);
        std::copy_n(memory->data() + transfer.bodyOffset, length, buffer);
        transfer.bodyOffset += length;
        return length;
    }
    if (!transfer.bodyFd) return 0;
    auto read = readFully(transfer.bodyFd.get(), {reinterpret_cast<std::uint8_t*>(buffer), capacity});
    if (read < 0) {
        transfer.bodyReadFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<std::size_t>(read);
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (uploaded > transfer.reportedSent) {
        transfer.post([now = uploaded - transfer.reportedSent, total = static_cast<std::int64_t>(uploaded),
                       expected = transfer.bodySize](const TaskCallbacks& c) {
            if (c.didSendBodyData) c.didSendBodyData(now, total, expected);
        });
        transfer.reportedSent = uploaded;
    }
    return 0;
}

long secondsAtLeastOne(std::chrono::milliseconds duration) {
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

void configure(Transfer& transfer) {
    auto* easy = transfer.easy;
    const auto& request = transfer.request;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    if (request.trustedCertificatesFile) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.trustedCertificatesFile->c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }

    // An idle limit, as the platform's request time-out is: no byte moved for that long fails the transfer.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, secondsAtLeastOne(request.idleTimeout));
    if (request.totalTimeout)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout->count()));

    if (request.followRedirects && !carriesCredentials(request.headers)) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        // Never from https down to http; plain http stays allowed where the request began on it (loopback).
        const bool startsPlain = request.url.starts_with("http:");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, startsPlain ? "http,https" : "https");
    }

    const bool hasBody = !std::holds_alternative<std::monostate>(request.body);
    if (request.method == "GET" && !hasBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.bodySize));
    } else if (hasBody) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.bodySize));
        if (request.method != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (hasBody) {
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    }

    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        auto line = value.empty() ? name + ";" : name + ": " + value;
        transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
    }
    // A body without a declared type would otherwise go out as a form.
    if (hasBody && !request.header("Content-Type")) {
        transfer.headerList = curl_slist_append(transfer.headerList, "Content-Type:");
    }
    if (transfer.headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
}

}  // namespace

struct HTTPEngine::Impl {
    struct Command {
        enum class Kind { add, resume, cancel } kind;
        std::int64_t taskID = 0;
        std::unique_ptr<Transfer> transfer;
    };

    CURLM* multi = nullptr;
    std::mutex mutex;
    std::deque<Command> commands;
    bool stopping = false;
    std::unordered_map<std::int64_t, std::unique_ptr<Transfer>> transfers;
    std::thread thread;

    void push(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        curl_multi_wakeup(multi);
    }

    void run() {
        for (;;) {
            std::deque<Command> pending;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                pending.swap(commands);
            }
            for (auto& command : pending) apply(command);
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                finish(transfer->id, message->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& [id, transfer] : transfers) {
            if (transfer->added) curl_multi_remove_handle(multi, transfer->easy);
            completeCancelled(*transfer);
        }
        transfers.clear();
    }

    void apply(Command& command) {
        switch (command.kind) {
            case Command::Kind::add: {
                auto id = command.transfer->id;
                transfers.emplace(id, std::move(command.transfer));
                return;
            }
            case Command::Kind::resume: {
                auto found = transfers.find(command.taskID);
                if (found == transfers.end() || found->second->added) return;
                auto& transfer = *found->second;
                if (!startDownloadFile(transfer)) return;
                transfer.added = true;
                curl_multi_add_handle(multi, transfer.easy);
                return;
            }
            case Command::Kind::cancel: {
                auto found = transfers.find(command.taskID);
                if (found == transfers.end()) return;
                if (found->second->added) curl_multi_remove_handle(multi, found->second->easy);
                completeCancelled(*found->second);
                transfers.erase(found);
                return;
            }
        }
    }

    bool startDownloadFile(Transfer& transfer) {
        if (!transfer.options.downloadDirectory) return true;
        auto pattern = (*transfer.options.downloadDirectory / "download-XXXXXX.tmp").string();
        std::error_code ignored;
        std::filesystem::create_directories(*transfer.options.downloadDirectory, ignored);
        int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
        if (fd < 0) {
            complete(transfer, URLError::make(URLError::Code::cannotCreateFile), std::nullopt);
            transfers.erase(transfer.id);
            return false;
        }
        transfer.downloadFd.reset(fd);
        transfer.downloadPath = pattern;
        return true;
    }

    void completeCancelled(Transfer& transfer) {
        complete(transfer, URLError::make(URLError::Code::cancelled, "cancelled"), std::nullopt);
    }

    void complete(Transfer& transfer, const Error& error, std::optional<Response> response) {
        Completion completion;
        completion.response = std::move(response);
        completion.error = std::make_exception_ptr(error);
        transfer.post([completion = std::move(completion)](const TaskCallbacks& c) {
            if (c.didComplete) c.didComplete(completion);
        });
    }

    void finish(std::int64_t id, CURLcode result) {
        auto found = transfers.find(id);
        if (found == transfers.end()) return;
        auto owned = std::move(found->second);
        transfers.erase(found);
        auto& transfer = *owned;
        curl_multi_remove_handle(multi, transfer.easy);

        Completion completion;
        curl_off_t connections = 0;
        if (curl_easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &connections) == CURLE_OK) {
            completion.newConnections = connections;
        }
        if (result == CURLE_OK) {
            transfer.deliverResponse();
            completion.response = transfer.response;
            if (transfer.downloadFd) {
                if (transfer.downloadFd.close() != 0) {
                    complete(transfer, URLError::make(URLError::Code::cannotWriteToFile), transfer.response);
                    return;
                }
                // The callback may move the file away; whatever is left is removed once it returns.
                transfer.post([path = transfer.downloadPath](const TaskCallbacks& c) {
                    if (c.didFinishDownloading) c.didFinishDownloading(path);
                    std::error_code ignored;
                    std::filesystem::remove(path, ignored);
                });
                transfer.downloadPath.clear();
            }
        } else {
            auto code = URLError::codeForCurlResult(result);
            if (transfer.bodyReadFailed) code = URLError::Code::unknown;
            std::string message = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(result);
            completion.error = std::make_exception_ptr(URLError::make(code, message));
            if (transfer.responseDelivered) completion.response = transfer.response;
        }
        transfer.post([completion = std::move(completion)](const TaskCallbacks& c) {
            if (c.didComplete) c.didComplete(completion);
        });
    }
};

HTTPEngine::HTTPEngine() : impl_(std::make_unique<Impl>()) {
    initializeCurl();
    impl_->multi = curl_multi_init();
    curl_multi_setopt(impl_->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

std::shared_ptr<HTTPEngine> HTTPEngine::make() {
    return std::shared_ptr<HTTPEngine>(new HTTPEngine());
}

std::shared_ptr<HTTPEngine> HTTPEngine::shared() {
    static const auto engine = make();
    return engine;
}

HTTPEngine::~HTTPEngine() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    curl_multi_wakeup(impl_->multi);
    impl_->thread.join();
    curl_multi_cleanup(impl_->multi);
}

std::int64_t HTTPEngine::makeTask(Request request, TaskOptions options, std::shared_ptr<Executor> delegateQueue,
                                  TaskCallbacks callbacks) {
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !isSafeHeaderText(name) || !isSafeHeaderText(value) ||
            name.find(':') != std::string::npos) {
            throw std::invalid_argument("a header name or value that would change the request");
        }
    }
    auto transfer = std::make_unique<Transfer>();
    if (auto* path = std::get_if<std::filesystem::path>(&request.body)) {
        int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            if (fd >= 0) ::close(fd);
            throw CocoaError::make(CocoaError::Code::fileNoSuchFile, path->string());
        }
        transfer->bodyFd.reset(fd);
        transfer->bodySize = status.st_size;
    } else if (auto* data = std::get_if<Data>(&request.body)) {
        transfer->bodySize = static_cast<std::int64_t>(data->size());
    }
    transfer->id = nextTaskID.fetch_add(1);
    transfer->request = std::move(request);
    transfer->options = std::move(options);
    transfer->queue = std::move(delegateQueue);
    transfer->callbacks = std::make_shared<const TaskCallbacks>(std::move(callbacks));
    transfer->easy = curl_easy_init();
    if (!transfer->easy) throw std::bad_alloc();
    configure(*transfer);
    auto id = transfer->id;
    impl_->push({Impl::Command::Kind::add, id, std::move(transfer)});
    return id;
}

void HTTPEngine::resume(std::int64_t taskID) {
    impl_->push({Impl::Command::Kind::resume, taskID, nullptr});
}

void HTTPEngine::cancel(std::int64_t taskID) {
    impl_->push({Impl::Command::Kind::cancel, taskID, nullptr});
}

}  // namespace quoril::Net
