#include "WebSocket/Transport.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

#include <openssl/ssl.h>

#include <deque>
#include <thread>

namespace quoril::WebSocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// The one I/O thread of every websocket of the process.
class IOThread {
public:
    static IOThread& shared() {
        static IOThread* thread = new IOThread();  // never destroyed: connections may outlive static teardown
        return *thread;
    }
    asio::io_context& context() { return context_; }
    asio::ssl::context& tls() { return tls_; }

private:
    IOThread() : guard_(asio::make_work_guard(context_)), tls_(asio::ssl::context::tls_client) {
        tls_.set_default_verify_paths();
        tls_.set_verify_mode(asio::ssl::verify_peer);
        thread_ = std::thread([this] { context_.run(); });
        thread_.detach();
    }

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    asio::ssl::context tls_;
    std::thread thread_;
};

struct Endpoint {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;  // path and query: never logged
};

std::optional<Endpoint> endpointOf(const std::string& url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return std::nullopt;
    Endpoint endpoint;
    const auto scheme = parsed->scheme();
    if (scheme == "wss" || scheme == "https") {
        endpoint.secure = true;
    } else if (scheme != "ws" && scheme != "http") {
        return std::nullopt;
    }
    endpoint.host = std::string(parsed->encoded_host());
    if (endpoint.host.empty()) return std::nullopt;
    endpoint.port = parsed->has_port() ? std::string(parsed->port()) : (endpoint.secure ? "443" : "80");
    endpoint.target = std::string(parsed->encoded_path());
    if (endpoint.target.empty()) endpoint.target = "/";
    if (parsed->has_query()) endpoint.target += "?" + std::string(parsed->encoded_query());
    return endpoint;
}

Data bytesOf(std::string_view text) {
    return Data(text.begin(), text.end());
}

std::exception_ptr closedError() {
    return std::make_exception_ptr(std::runtime_error("connection closed"));
}

WebSocketClose failure(std::string_view text) {
    return WebSocketClose{WebSocketCloseCode::abnormalClosure, bytesOf(text)};
}

template <class Stream>
class BeastTransport final : public Transport, public std::enable_shared_from_this<BeastTransport<Stream>> {
public:
    BeastTransport(Endpoint endpoint, std::vector<std::pair<std::string, std::string>> headerFields,
                   std::int64_t maximumMessageSize, double handshakeTimeout, Handlers handlers)
        : endpoint_(std::move(endpoint)),
          headerFields_(std::move(headerFields)),
          strand_(asio::make_strand(IOThread::shared().context())),
          resolver_(strand_),
          stream_(makeStream()),
          handlers_(std::move(handlers)),
          handshakeTimeout_(handshakeTimeout) {
        stream_.read_message_max(maximumMessageSize > 0 ? static_cast<std::uint64_t>(maximumMessageSize) : 0);
        stream_.auto_fragment(false);
    }

    void start() override {
        asio::post(strand_, [self = this->shared_from_this()] { self->resolve(); });
    }

    void write(std::vector<WebSocketMessage> messages, WriteCompletion completion) override {
        asio::post(strand_, [self = this->shared_from_this(), messages = std::move(messages),
                             completion = std::move(completion)]() mutable {
            if (self->finished_) {
                for (std::size_t index = 0; index < messages.size(); ++index) completion(closedError());
                return;
            }
            const bool idle = self->writes_.empty();
            for (auto& message : messages) self->writes_.push_back({std::move(message), completion});
            if (idle && !self->writes_.empty()) self->writeNext();
        });
    }

    void close(std::optional<std::uint16_t> code, std::optional<Data> reason) override {
        asio::post(strand_, [self = this->shared_from_this(), code, reason = std::move(reason)] {
            if (self->closing_) return;
            self->closing_ = true;
            if (!code || !self->opened_) return self->drop();
            websocket::close_reason closeReason(*code);
            if (reason) closeReason.reason.assign(reason->begin(), reason->end());
            self->stream_.async_close(closeReason, [self](beast::error_code) { self->drop(); });
        });
    }

private:
    struct Write {
        WebSocketMessage message;
        WriteCompletion completion;
    };

    Stream makeStream();

    auto& lowest() { return beast::get_lowest_layer(stream_); }

    void resolve() {
        if (closing_) return finish(failure("cancelled"));
        lowest().expires_after(seconds(handshakeTimeout_));
        resolver_.async_resolve(endpoint_.host, endpoint_.port,
                                [self = this->shared_from_this()](beast::error_code error, tcp::resolver::results_type results) {
                                    if (error) return self->finish(failure(error.message()));
                                    self->connect(results);
                                });
    }

    void connect(const tcp::resolver::results_type& results) {
        if (closing_) return finish(failure("cancelled"));
        lowest().async_connect(results, [self = this->shared_from_this()](beast::error_code error, const tcp::endpoint&) {
            if (error) return self->finish(failure(error.message()));
            // Small frames go out at once: with Nagle a reply waits for the peer's delayed acknowledgement.
            beast::error_code ignored;
            self->lowest().socket().set_option(tcp::no_delay(true), ignored);
            self->secure();
        });
    }

    void secure();

    void upgrade() {
        if (closing_) return finish(failure("cancelled"));
        lowest().expires_never();
        websocket::stream_base::timeout timeouts{seconds(handshakeTimeout_), websocket::stream_base::none(), false};
        stream_.set_option(timeouts);
        if (!headerFields_.empty()) {
            stream_.set_option(websocket::stream_base::decorator([fields = headerFields_](websocket::request_type& request) {
                for (const auto& [name, value] : fields) request.insert(name, value);
            }));
        }
        const std::string host = endpoint_.host + ":" + endpoint_.port;
        stream_.async_handshake(response_, host, endpoint_.target, [self = this->shared_from_this()](beast::error_code error) {
            if (error) {
                std::string text = error.message();
                if (error == websocket::error::upgrade_declined)
                    text += ": " + std::to_string(self->response_.result_int());
                return self->finish(failure(text));
            }
            self->opened_ = true;
            if (self->closing_) return self->drop();
            self->handlers_.opened();
            self->read();
        });
    }

    void read() {
        stream_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                if (error == websocket::error::closed) {
                    const auto& reason = self->stream_.reason();
                    std::optional<Data> text;
                    if (!reason.reason.empty()) text = bytesOf(std::string_view(reason.reason.data(), reason.reason.size()));
                    return self->finish(WebSocketClose{closeCodeFromPeer(reason.code), std::move(text)});
                }
                return self->finish(failure(error.message()));
            }
            const auto data = self->buffer_.cdata();
            const auto* begin = static_cast<const std::uint8_t*>(data.data());
            auto message = self->stream_.got_text()
                               ? WebSocketMessage::text(std::string(reinterpret_cast<const char*>(begin), data.size()))
                               : WebSocketMessage::data(Data(begin, begin + data.size()));
            self->buffer_.consume(self->buffer_.size());
            self->handlers_.received(std::move(message));
            self->read();
        });
    }

    void writeNext() {
        auto& next = writes_.front();
        stream_.text(next.message.isText());
        const auto buffer = next.message.isText()
                                ? asio::buffer(*next.message.textValue())
                                : asio::buffer(*next.message.dataValue());
        stream_.async_write(buffer, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            auto done = std::move(self->writes_.front());
            self->writes_.pop_front();
            // Once finished, every queued write has been failed already (its completion is gone).
            if (done.completion)
                done.completion(error ? std::make_exception_ptr(std::runtime_error(error.message())) : nullptr);
            if (self->finished_) return self->writes_.clear();
            if (!self->writes_.empty()) self->writeNext();
        });
    }

    void drop() {
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
        finish(failure("cancelled"));
    }

    // Reports the end once, and fails the writes still queued.
    void finish(WebSocketClose close) {
        if (finished_) return;
        finished_ = true;
        resolver_.cancel();
        for (auto& pending : writes_) {
            if (pending.completion) pending.completion(closedError());
            pending.completion = nullptr;
        }
        handlers_.closed(std::move(close));
    }

    static std::chrono::steady_clock::duration seconds(double value) {
        if (!(value > 0)) return std::chrono::seconds(0);
        if (value > 1e9) return std::chrono::hours(24 * 365);
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(value));
    }

    Endpoint endpoint_;
    const std::vector<std::pair<std::string, std::string>> headerFields_;
    asio::strand<asio::io_context::executor_type> strand_;
    tcp::resolver resolver_;
    Stream stream_;
    Handlers handlers_;
    double handshakeTimeout_;
    beast::flat_buffer buffer_;
    websocket::response_type response_;
    std::deque<Write> writes_;
    bool opened_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

template <>
PlainStream BeastTransport<PlainStream>::makeStream() {
    return PlainStream(strand_);
}

template <>
SecureStream BeastTransport<SecureStream>::makeStream() {
    return SecureStream(strand_, IOThread::shared().tls());
}

template <>
void BeastTransport<PlainStream>::secure() {
    upgrade();
}

template <>
void BeastTransport<SecureStream>::secure() {
    if (closing_) return finish(failure("cancelled"));
    auto& tls = stream_.next_layer();
    if (!SSL_set_tlsext_host_name(tls.native_handle(), endpoint_.host.c_str()))
        return finish(failure("TLS server name refused"));
    tls.set_verify_callback(asio::ssl::host_name_verification(endpoint_.host));
    tls.async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](beast::error_code error) {
        if (error) return self->finish(WebSocketClose{WebSocketCloseCode::tlsHandshakeFailure, bytesOf(error.message())});
        self->upgrade();
    });
}

// A URL that cannot be connected to: reports its end once started.
class RefusedTransport final : public Transport, public std::enable_shared_from_this<RefusedTransport> {
public:
    explicit RefusedTransport(Handlers handlers) : handlers_(std::move(handlers)) {}
    void start() override {
        asio::post(IOThread::shared().context(), [self = shared_from_this()] {
            self->handlers_.closed(failure("unsupported URL"));
        });
    }
    void write(std::vector<WebSocketMessage> messages, WriteCompletion completion) override {
        for (std::size_t index = 0; index < messages.size(); ++index) completion(closedError());
    }
    void close(std::optional<std::uint16_t>, std::optional<Data>) override {}

private:
    Handlers handlers_;
};

}  // namespace

std::shared_ptr<Transport> Transport::make(const URLRequest& request, std::int64_t maximumMessageSize,
                                           double handshakeTimeout, Handlers handlers) {
    auto endpoint = endpointOf(request.url);
    if (!endpoint) return std::make_shared<RefusedTransport>(std::move(handlers));
    if (endpoint->secure)
        return std::make_shared<BeastTransport<SecureStream>>(std::move(*endpoint), request.headerFields,
                                                              maximumMessageSize, handshakeTimeout, std::move(handlers));
    return std::make_shared<BeastTransport<PlainStream>>(std::move(*endpoint), request.headerFields, maximumMessageSize,
                                                         handshakeTimeout, std::move(handlers));
}

}  // namespace quoril::WebSocket
