#include "Server/HTTPServer.hpp"

#include "Platform/Log/Logger.hpp"
#include "Server/ChannelConnection.hpp"
#include "Server/DeviceRegistry.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace quoril::Server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "http");
    return logger;
}

constexpr auto requestTimeout = std::chrono::seconds(30);

http::response<http::string_body> jsonResponse(const HTTPAnswer& answer, unsigned version, bool keepAlive) {
    http::response<http::string_body> response{static_cast<http::status>(answer.status), version};
    response.set(http::field::content_type, "application/json");
    response.keep_alive(keepAlive);
    response.body() = answer.body.encode();
    response.prepare_payload();
    return response;
}

class Connections;

// One accepted socket after its upgrade: reads frames, answers through a write queue, closes when idle.
class SocketSession : public std::enable_shared_from_this<SocketSession> {
public:
    SocketSession(tcp::socket socket, std::string deviceID, const HTTPServer::Options& options, Connections& registry)
        : stream_(std::move(socket)), idleTimer_(stream_.get_executor()), channels_(std::move(deviceID)),
          idleTimeout_(options.idleTimeout), connections_(registry) {
        stream_.read_message_max(options.maximumMessageSize);
    }

    void accept(http::request<http::string_body> request);
    void close();

private:
    void read();
    void onRead(beast::error_code error);
    void send(std::string frame);
    void write();
    void closeWith(websocket::close_reason reason);
    void finishClose();
    void armIdleTimer();

    websocket::stream<beast::tcp_stream> stream_;
    asio::steady_timer idleTimer_;
    beast::flat_buffer buffer_;
    ChannelConnection channels_;
    std::chrono::milliseconds idleTimeout_;
    Connections& connections_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    std::optional<websocket::close_reason> pendingClose_;
};

// The live sockets, so that stop() can close them.
class Connections {
public:
    void add(const std::shared_ptr<SocketSession>& session) {
        std::lock_guard lock(mutex_);
        sessions_.insert(session);
    }
    void remove(const std::shared_ptr<SocketSession>& session) {
        std::lock_guard lock(mutex_);
        sessions_.erase(session);
    }
    void closeAll() {
        std::set<std::shared_ptr<SocketSession>> sessions;
        {
            std::lock_guard lock(mutex_);
            sessions.swap(sessions_);
        }
        for (auto& session : sessions) session->close();
    }

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<SocketSession>> sessions_;
};

void SocketSession::accept(http::request<http::string_body> request) {
    stream_.set_option(websocket::stream_base::timeout{requestTimeout, websocket::stream_base::none(), false});
    auto self = shared_from_this();
    stream_.async_accept(request, [self](beast::error_code error) {
        if (error) return;
        self->connections_.add(self);
        self->armIdleTimer();
        self->read();
    });
}

void SocketSession::armIdleTimer() {
    idleTimer_.expires_after(idleTimeout_);
    std::weak_ptr<SocketSession> weak = shared_from_this();
    idleTimer_.async_wait([weak](beast::error_code error) {
        auto self = weak.lock();
        if (error || !self) return;
        self->closeWith({websocket::close_code::normal, "idle"});
    });
}

void SocketSession::read() {
    auto self = shared_from_this();
    stream_.async_read(buffer_, [self](beast::error_code error, std::size_t) { self->onRead(error); });
}

void SocketSession::onRead(beast::error_code error) {
    if (error) {
        idleTimer_.cancel();
        connections_.remove(shared_from_this());
        return;
    }
    armIdleTimer();
    if (!stream_.got_text()) {
        buffer_.consume(buffer_.size());
        closeWith({websocket::close_code::unknown_data, "text frames only"});
        return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    ChannelConnection::Output output = channels_.receive(text);
    for (auto& frame : output.frames) send(std::move(frame));
    if (output.close) {
        closeWith({websocket::close_code::policy_error, output.closeReason});
        return;
    }
    read();
}

void SocketSession::send(std::string frame) {
    queue_.push_back(std::move(frame));
    if (!writing_) write();
}

void SocketSession::write() {
    if (queue_.empty()) {
        writing_ = false;
        if (pendingClose_) finishClose();
        return;
    }
    writing_ = true;
    stream_.text(true);
    auto self = shared_from_this();
    stream_.async_write(asio::buffer(queue_.front()), [self](beast::error_code error, std::size_t) {
        self->queue_.pop_front();
        if (error) {
            self->queue_.clear();
            self->writing_ = false;
            return;
        }
        self->write();
    });
}

void SocketSession::closeWith(websocket::close_reason reason) {
    if (pendingClose_) return;
    idleTimer_.cancel();
    // Frames already queued go out first; the close follows the last of them.
    pendingClose_ = std::move(reason);
    if (!writing_) finishClose();
}

void SocketSession::finishClose() {
    auto self = shared_from_this();
    stream_.async_close(*pendingClose_, [self](beast::error_code) { self->connections_.remove(self); });
}

void SocketSession::close() {
    auto self = shared_from_this();
    asio::dispatch(stream_.get_executor(), [self]() { self->closeWith({websocket::close_code::going_away, "server stopping"}); });
}

// One HTTP connection: requests in order, until an upgrade hands the socket over or the peer leaves.
class HTTPSession : public std::enable_shared_from_this<HTTPSession> {
public:
    HTTPSession(tcp::socket socket, DeviceRegistry& registry, const HTTPServer::Options& options,
                Connections& connections)
        : stream_(std::move(socket)), registry_(registry), options_(options), connections_(connections) {}

    void read() {
        parser_.emplace();
        parser_->body_limit(options_.maximumBodySize);
        parser_->header_limit(16 * 1024);
        stream_.expires_after(requestTimeout);
        auto self = shared_from_this();
        http::async_read(stream_, buffer_, *parser_,
                         [self](beast::error_code error, std::size_t) { self->onRead(error); });
    }

private:
    void onRead(beast::error_code error) {
        if (error == http::error::body_limit) {
            respond(DeviceRegistry::errorAnswer(413, "body too large"), 11, false);
            return;
        }
        if (error) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
        }
        http::request<http::string_body> request = parser_->release();
        if (websocket::is_upgrade(request)) {
            upgrade(std::move(request));
            return;
        }
        respond(route(request), request.version(), request.keep_alive());
    }

    HTTPAnswer route(const http::request<http::string_body>& request) {
        std::string_view target(request.target().data(), request.target().size());
        std::string_view path = target.substr(0, target.find('?'));
        bool isPost = request.method() == http::verb::post;
        if (path == "/api/v1/devices/new") {
            return isPost ? registry_.registerDevice(request.body()) : DeviceRegistry::errorAnswer(405, "method not allowed");
        }
        if (path == "/api/v1/devices") {
            return isPost ? registry_.answerChallenge(request.body()) : DeviceRegistry::errorAnswer(405, "method not allowed");
        }
        return DeviceRegistry::errorAnswer(404, "not found");
    }

    void upgrade(http::request<http::string_body> request) {
        std::string_view target(request.target().data(), request.target().size());
        auto url = boost::urls::parse_origin_form(target);
        std::optional<std::string> deviceID;
        if (url && url->path() == "/socket/websocket") {
            SocketQuery query;
            // Form rules: "+" is a space and percent escapes are decoded; the values are never logged.
            boost::urls::encoding_opts form;
            form.space_as_plus = true;
            for (auto param : url->params(form)) {
                if (param.key == "device_id") query.deviceID = param.value;
                else if (param.key == "shared_secret") query.sharedSecret = param.value;
                else if (param.key == "connect_nonce") query.connectNonce = param.value;
                else if (param.key == "vsn") query.vsn = param.value;
            }
            deviceID = registry_.authorizeSocket(query);
        }
        if (!deviceID) {
            respond(DeviceRegistry::errorAnswer(403, "forbidden"), request.version(), false);
            return;
        }
        stream_.expires_never();
        auto session = std::make_shared<SocketSession>(stream_.release_socket(), std::move(*deviceID), options_, connections_);
        session->accept(std::move(request));
    }

    void respond(const HTTPAnswer& answer, unsigned version, bool keepAlive) {
        auto response = std::make_shared<http::response<http::string_body>>(jsonResponse(answer, version, keepAlive));
        auto self = shared_from_this();
        http::async_write(stream_, *response, [self, response](beast::error_code error, std::size_t) {
            if (error) return;
            if (!response->keep_alive()) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                self->drain();
                return;
            }
            self->read();
        });
    }

    // Reads and drops what the peer still sends (a refused body) until it closes, so that closing our side
    // never resets the connection before the peer has read the answer.
    void drain() {
        stream_.expires_after(std::chrono::seconds(5));
        auto self = shared_from_this();
        stream_.async_read_some(asio::buffer(drainBuffer_), [self](beast::error_code error, std::size_t) {
            if (!error) self->drain();
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::array<char, 16 * 1024> drainBuffer_;
    DeviceRegistry& registry_;
    const HTTPServer::Options& options_;
    Connections& connections_;
};

}  // namespace

struct HTTPServer::Impl {
    Impl(Options options, DeviceRegistry& registry)
        : options(std::move(options)), registry(registry), acceptor(io) {}

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (!error) {
                // Replies are small frames: without this, pipelined replies wait for delayed acknowledgements.
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<HTTPSession>(std::move(socket), registry, options, connections)->read();
            }
            accept();
        });
    }

    Options options;
    DeviceRegistry& registry;
    asio::io_context io;
    tcp::acceptor acceptor;
    Connections connections;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    std::mutex stopMutex;
    std::condition_variable stopped;
    bool isStopped = false;
};

HTTPServer::HTTPServer(Options options, DeviceRegistry& registry)
    : impl_(std::make_unique<Impl>(std::move(options), registry)) {}

HTTPServer::~HTTPServer() { stop(); }

void HTTPServer::start() {
    tcp::endpoint endpoint(asio::ip::make_address(impl_->options.address), impl_->options.port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->work.emplace(impl_->io.get_executor());
    impl_->accept();
    for (std::size_t i = 0; i < std::max<std::size_t>(1, impl_->options.threads); ++i) {
        impl_->threads.emplace_back([this] { impl_->io.run(); });
    }
    log().info("listening", {logPublic("address", impl_->options.address), logPublic("port", port())});
}

void HTTPServer::stop() {
    if (impl_->threads.empty()) return;
    asio::post(impl_->io, [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
    });
    impl_->connections.closeAll();
    impl_->work.reset();
    // Closing handshakes get a moment; then whatever is left is cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    impl_->io.stop();
    for (auto& thread : impl_->threads) thread.join();
    impl_->threads.clear();
    {
        std::lock_guard lock(impl_->stopMutex);
        impl_->isStopped = true;
    }
    impl_->stopped.notify_all();
}

void HTTPServer::wait() {
    std::unique_lock lock(impl_->stopMutex);
    impl_->stopped.wait(lock, [this] { return impl_->isStopped; });
}

unsigned short HTTPServer::port() const {
    beast::error_code error;
    auto endpoint = impl_->acceptor.local_endpoint(error);
    return error ? impl_->options.port : endpoint.port();
}

}  // namespace quoril::Server
