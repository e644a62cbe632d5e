#include "Support/WebSocketPeer.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace quoril::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

struct Reply {
    std::string status;
    std::string response;
};

struct WebSocketPeer::State {
    asio::io_context context;
    tcp::acceptor acceptor{context};
    std::thread thread;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    int refusals = 0;
    bool heartbeats = true;
    std::map<std::pair<std::string, std::string>, Reply> replies;
    std::set<std::string> ignored;
    bool textRefs = false;
    std::string greeting;
    int upgrades = 0;
    int accepting = 0;  // upgrades taken but not yet registered as open connections
    std::vector<std::string> targets;
    std::vector<std::vector<std::pair<std::string, std::string>>> headerFields;
    std::vector<std::string> frames;

    struct Connection;
    std::vector<std::shared_ptr<Connection>> connections;  // on the I/O thread only
};

struct WebSocketPeer::State::Connection : std::enable_shared_from_this<Connection> {
    Connection(State& state, tcp::socket socket) : state(state), stream(std::move(socket)) {}

    State& state;
    websocket::stream<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> refusal;
    std::deque<std::string> writes;
    bool open = false;

    void start() {
        http::async_read(stream.next_layer(), buffer, request, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return;
            self->upgrade();
        });
    }

    void upgrade() {
        bool refuse = false;
        {
            std::lock_guard lock(state.mutex);
            ++state.upgrades;
            state.targets.push_back(std::string(request.target()));
            auto& fields = state.headerFields.emplace_back();
            for (const auto& field : request) fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
            if (state.refusals > 0) {
                --state.refusals;
                refuse = true;
            } else {
                ++state.accepting;
            }
        }
        if (refuse) {
            refusal = http::response<http::string_body>(http::status::forbidden, request.version());
            refusal.body() = "forbidden";
            refusal.prepare_payload();
            http::async_write(stream.next_layer(), refusal, [self = shared_from_this()](beast::error_code, std::size_t) {
                beast::error_code ignored;
                self->stream.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
                self->stream.next_layer().close();
            });
            return;
        }
        stream.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (!error) {
                self->open = true;
                self->state.connections.push_back(self);
                std::string greeting;
                {
                    std::lock_guard lock(self->state.mutex);
                    greeting = self->state.greeting;
                }
                if (!greeting.empty()) self->send(std::move(greeting));
            }
            {
                std::lock_guard lock(self->state.mutex);
                --self->state.accepting;
            }
            if (!error) self->read();
        });
    }

    void read() {
        buffer.consume(buffer.size());
        stream.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                self->open = false;
                return;
            }
            self->received(beast::buffers_to_string(self->buffer.cdata()));
            self->read();
        });
    }

    void received(const std::string& text) {
        std::optional<Reply> reply;
        nlohmann::json frame;
        bool textRefs = false;
        {
            std::lock_guard lock(state.mutex);
            state.frames.push_back(text);
            frame = nlohmann::json::parse(text, nullptr, false);
            if (!frame.is_array() || frame.size() < 5) return;
            const std::string topic = frame[2].is_string() ? frame[2].get<std::string>() : "";
            const std::string event = frame[3].is_string() ? frame[3].get<std::string>() : "";
            if (state.ignored.count(event) || (event == "heartbeat" && !state.heartbeats)) return;
            const auto found = state.replies.find({topic, event});
            reply = found != state.replies.end() ? found->second : Reply{"ok", "{}"};
            textRefs = state.textRefs;
        }
        if (textRefs) {
            for (int index : {0, 1}) {
                if (frame[index].is_number()) frame[index] = std::to_string(frame[index].get<std::uint64_t>());
            }
        }
        nlohmann::json payload = {{"status", reply->status}, {"response", nlohmann::json::parse(reply->response)}};
        send(nlohmann::json::array({frame[0], frame[1], frame[2], "phx_reply", payload}).dump());
    }

    void send(std::string text) {
        if (!open) return;
        writes.push_back(std::move(text));
        if (writes.size() == 1) writeNext();
    }

    void writeNext() {
        stream.text(true);
        stream.async_write(asio::buffer(writes.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->writes.pop_front();
            if (!error && !self->writes.empty()) self->writeNext();
        });
    }

    void drop() {
        open = false;
        beast::error_code ignored;
        stream.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.next_layer().close();
    }
};

namespace {

// The pending accept holds the state by address: the state owns the I/O context, whose destruction
// drops the handler, and a shared hold here would keep the state (and every connection) alive for ever.
void accept(WebSocketPeer::State& state) {
    state.acceptor.async_accept([&state](beast::error_code error, tcp::socket socket) {
        if (error) return;
        std::make_shared<WebSocketPeer::State::Connection>(state, std::move(socket))->start();
        accept(state);
    });
}

template <typename Work>
void onPeer(const std::shared_ptr<WebSocketPeer::State>& state, Work work) {
    asio::post(state->context, std::move(work));
}

}  // namespace

WebSocketPeer::WebSocketPeer() : state_(std::make_shared<State>()) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(asio::socket_base::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
    accept(*state_);
    state_->thread = std::thread([state = state_] { state->context.run(); });
}

WebSocketPeer::~WebSocketPeer() {
    onPeer(state_, [state = state_] {
        beast::error_code ignored;
        state->acceptor.close(ignored);
        for (const auto& connection : state->connections) connection->drop();
        state->connections.clear();
        state->context.stop();
    });
    state_->thread.join();
}

std::string WebSocketPeer::url(const std::string& path) const {
    return "ws://127.0.0.1:" + std::to_string(state_->port) + path;
}

void WebSocketPeer::refuseUpgrades(int count) {
    std::lock_guard lock(state_->mutex);
    state_->refusals = count;
}

void WebSocketPeer::answerHeartbeats(bool answer) {
    std::lock_guard lock(state_->mutex);
    state_->heartbeats = answer;
}

void WebSocketPeer::setReply(const std::string& topic, const std::string& event, const std::string& status,
                             const std::string& responseJSON) {
    std::lock_guard lock(state_->mutex);
    state_->replies[{topic, event}] = Reply{status, responseJSON};
}

void WebSocketPeer::ignoreEvent(const std::string& event) {
    std::lock_guard lock(state_->mutex);
    state_->ignored.insert(event);
}

void WebSocketPeer::replyWithTextRefs(bool text) {
    std::lock_guard lock(state_->mutex);
    state_->textRefs = text;
}

// A client may see its handshake done before this side has registered the connection: commands to
// "every open connection" wait for that first.
void WebSocketPeer::waitUntilAccepted() const {
    waitFor([this] {
        std::lock_guard lock(state_->mutex);
        return state_->accepting == 0;
    });
}

void WebSocketPeer::greetWith(const std::string& text) {
    std::lock_guard lock(state_->mutex);
    state_->greeting = text;
}

void WebSocketPeer::sendText(const std::string& text) {
    waitUntilAccepted();
    onPeer(state_, [state = state_, text] {
        for (const auto& connection : state->connections) connection->send(text);
    });
}

void WebSocketPeer::dropConnections() {
    waitUntilAccepted();
    onPeer(state_, [state = state_] {
        for (const auto& connection : state->connections) connection->drop();
        state->connections.clear();
    });
}

int WebSocketPeer::upgradeRequests() const {
    std::lock_guard lock(state_->mutex);
    return state_->upgrades;
}

std::vector<std::string> WebSocketPeer::targets() const {
    std::lock_guard lock(state_->mutex);
    return state_->targets;
}

std::vector<std::pair<std::string, std::string>> WebSocketPeer::headerFields(std::size_t upgrade) const {
    std::lock_guard lock(state_->mutex);
    return upgrade < state_->headerFields.size() ? state_->headerFields[upgrade]
                                                 : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::string> WebSocketPeer::frames() const {
    std::lock_guard lock(state_->mutex);
    return state_->frames;
}

bool WebSocketPeer::waitFor(const std::function<bool()>& condition) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WebSocketPeer::waitForFrames(std::size_t count) const {
    return waitFor([&] { return frames().size() >= count; });
}

}  // namespace quoril::testing
