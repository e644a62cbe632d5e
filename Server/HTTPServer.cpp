#include "Server/HTTPServer.hpp"

#include "Server/DeviceChannelEvents.hpp"

#include "Platform/Foundation/FileDescriptor.hpp"
#include "Platform/Log/Logger.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/BinaryTransfers.hpp"
#include "Server/ChannelConnection.hpp"
#include "Server/DevelopmentIntegrations.hpp"
#include "Server/DeviceChannelEvents.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/GatheredWrites.hpp"
#include "Server/StorageThread.hpp"
#include "Server/TopicRegistry.hpp"
#include "Server/UsageMetrics.hpp"
#include "Server/UploadFrameParser.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quoril::Server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

using PlainStream = beast::tcp_stream;
using TLSStream = beast::ssl_stream<beast::tcp_stream>;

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

// A live socket, as stop() sees it.
class Session {
public:
    virtual ~Session() = default;
    virtual void close() = 0;
    // The device of a socket; empty for other sessions.
    virtual std::string sessionDeviceID() const { return {}; }
};

// The live sockets, so that stop() can close them.
class Connections {
public:
    void add(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(mutex_);
        sessions_.insert(session);
    }
    void remove(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(mutex_);
        sessions_.erase(session);
    }
    // Closes every socket of the devices, after what each has queued.
    void closeDevices(const std::vector<std::string>& deviceIDs) {
        std::vector<std::shared_ptr<Session>> closing;
        {
            std::lock_guard lock(mutex_);
            for (const auto& session : sessions_) {
                const auto id = session->sessionDeviceID();
                if (std::find(deviceIDs.begin(), deviceIDs.end(), id) != deviceIDs.end()) closing.push_back(session);
            }
        }
        for (auto& session : closing) session->close();
    }
    void closeAll() {
        std::set<std::shared_ptr<Session>> sessions;
        {
            std::lock_guard lock(mutex_);
            sessions.swap(sessions_);
        }
        for (auto& session : sessions) session->close();
    }

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<Session>> sessions_;
};

// What a socket needs to answer the joins and events that touch the storage: absent logs refuse them.
struct ChannelServices {
    StorageThread& storage;
    ActivityLogs* logs = nullptr;
    TopicRegistry& topics;
};

// One accepted socket after its upgrade: reads frames, answers through a write queue, closes when idle.
// Stream is the connection below the socket: plain TCP, or TLS over it. Reading pauses while the queue
// holds more than its limit, and a write that makes no progress for the write time-out cuts the socket.
// Several frames are with the storage at once, and every frame is answered in the order read.
template <class Stream>
class SocketSession : public Session,
                      public TopicSubscriber,
                      public std::enable_shared_from_this<SocketSession<Stream>> {
public:
    SocketSession(Stream stream, std::string deviceID, const HTTPServer::Options& options, Connections& registry,
                  ChannelServices services)
        : stream_(std::move(stream)), idleTimer_(stream_.get_executor()), writeTimer_(stream_.get_executor()),
          deviceID_(deviceID), channels_(std::move(deviceID), services.logs != nullptr), options_(options),
          connections_(registry), services_(services) {
        // Sizes are counted here, so that an oversized message is refused with a closing handshake
        // instead of the reset Beast's own limit ends in.
        stream_.read_message_max(0);
    }

    void accept(http::request<http::string_body> request);
    void close() override;
    const std::string& subscriberDeviceID() const override { return deviceID_; }
    std::string sessionDeviceID() const override { return deviceID_; }
    void deliver(const std::string& topic, std::shared_ptr<const std::string> entry) override;
    void closeTopic(const std::string& topic) override;

private:
    // A frame read and not answered yet, in the order read.
    struct Pending {
        std::uint64_t sequence = 0;
        std::size_t size = 0;  // of the frame's text
        std::optional<ChannelConnection::Message> message;  // until acted on
        std::optional<ChannelConnection::Output> malformed;
        bool acted = false;
        bool finished = false;  // its frames are ready to send
        // Acted on through the storage, and the later frames wait for it: a join (which later frames for its
        // topic need) or a leave (which must come after the broadcasts of the commits before it).
        bool holdsLaterFrames = false;
        std::vector<std::string> frames;
        std::optional<std::string> closeReason;
    };
    // What the storage thread hands over for the socket, taken in order on the socket's strand.
    struct Delivery {
        std::string topic;
        std::shared_ptr<const std::string> entry;  // none: the topic was closed
    };

    void received(std::variant<ChannelConnection::Message, ChannelConnection::Output> decoded, std::size_t size);
    void advance();
    bool mayAct(const Pending& pending, bool earlierUnfinished) const;
    void act(Pending& pending);
    void flush();
    Pending* pendingAt(std::uint64_t sequence);
    void route(std::uint64_t sequence, ChannelConnection::Request request);
    void fence(std::uint64_t sequence);
    void finishRequest(std::uint64_t sequence, const ChannelConnection::Request& request,
                       std::optional<int> joinRefusal, const JSON* reply, const JSON* joinResponse = nullptr);
    void takeDeliveries();
    // How the socket's closes of a topic stood when one of its events was acted on.
    struct ClosureMark {
        std::uint64_t closes = 0;
        std::uint64_t joinedAt = 0;
    };
    ClosureMark closureMark(const std::string& topic);
    bool closedSince(const std::string& topic, const ClosureMark& mark);
    void read();
    void onRead(beast::error_code error);
    void send(std::string frame);
    void write();
    void closeWith(websocket::close_reason reason);
    void finishClose();
    void armIdleTimer();
    void armWriteTimer();
    void cut();
    // A large message leaves no buffer of its size behind on an idle socket; small ones keep theirs.
    void releaseLargeBuffer() {
        if (buffer_.capacity() > keptBufferCapacity) buffer_.shrink_to_fit();
    }

    static constexpr std::size_t readChunk = 64 * 1024;
    static constexpr std::size_t keptBufferCapacity = 4 * 1024;
    // Frames read ahead of their answers: past this the socket stops reading until the first is answered.
    static constexpr std::size_t maximumPendingFrames = 32;
    // The most bytes of queued frames put in one write (a larger frame goes alone).
    static constexpr std::size_t maximumWriteBatch = 256 * 1024;

    websocket::stream<GatheredWrites<Stream>> stream_;
    asio::steady_timer idleTimer_;
    asio::steady_timer writeTimer_;
    std::uint64_t writeGeneration_ = 0;
    beast::flat_buffer buffer_;
    const std::string deviceID_;
    ChannelConnection channels_;
    const HTTPServer::Options& options_;
    Connections& connections_;
    ChannelServices services_;
    std::deque<Pending> pending_;
    // The text sizes of the pending frames: past the largest message allowed the socket stops reading, so that
    // frames read ahead hold no more than about two of the largest.
    std::size_t pendingBytes_ = 0;
    std::uint64_t nextSequence_ = 1;
    // The frame whose join made each topic's current channel.
    std::map<std::string, std::uint64_t, std::less<>> joinedAt_;
    std::mutex deliveriesMutex_;
    std::vector<Delivery> deliveries_;
    // The closes of each topic on this socket, kept on the storage thread as they are decided: an event acted
    // on before its topic closed, whose storage work comes after, answers as one read after the close would.
    struct Closures {
        std::uint64_t closes = 0;    // every close the server made
        std::uint64_t closedBy = 0;  // the last of this socket's own frames whose event closed it
    };
    std::mutex closuresMutex_;
    std::map<std::string, Closures, std::less<>> closures_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool reading_ = false;
    bool closed_ = false;
    std::optional<websocket::close_reason> pendingClose_;
};

template <class Stream>
void SocketSession<Stream>::accept(http::request<http::string_body> request) {
    stream_.set_option(websocket::stream_base::timeout{requestTimeout, websocket::stream_base::none(), false});
    // A handshake Beast refuses (no Host, no usable key, another protocol version) is answered with the server's
    // JSON error body, as every other refusal is, instead of Beast's text.
    stream_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
        if (response.result() == http::status::switching_protocols) return;
        response.set(http::field::content_type, "application/json");
        response.body() = DeviceRegistry::errorAnswer(response.result_int(), "malformed upgrade").body.encode();
        response.prepare_payload();
    }));
    auto self = this->shared_from_this();
    stream_.async_accept(request, [self](beast::error_code error) {
        if (error) return;
        self->connections_.add(self);
        self->armIdleTimer();
        self->read();
    });
}

template <class Stream>
void SocketSession<Stream>::armIdleTimer() {
    idleTimer_.expires_after(options_.idleTimeout);
    std::weak_ptr<SocketSession> weak = this->shared_from_this();
    idleTimer_.async_wait([weak](beast::error_code error) {
        auto self = weak.lock();
        if (error || !self) return;
        self->closeWith({websocket::close_code::normal, "idle"});
    });
}

// Watches the write (or closing handshake) now started: when it is still the same one once the write
// time-out has passed, the peer is not reading and the socket is cut.
template <class Stream>
void SocketSession<Stream>::armWriteTimer() {
    std::uint64_t generation = ++writeGeneration_;
    writeTimer_.expires_after(options_.writeTimeout);
    std::weak_ptr<SocketSession> weak = this->shared_from_this();
    writeTimer_.async_wait([weak, generation](beast::error_code error) {
        auto self = weak.lock();
        if (error || !self || self->writeGeneration_ != generation) return;
        log().info("socket write timed out");
        self->cut();
    });
}

template <class Stream>
void SocketSession<Stream>::cut() {
    if (closed_) return;
    closed_ = true;
    idleTimer_.cancel();
    writeTimer_.cancel();
    ++writeGeneration_;
    beast::get_lowest_layer(stream_).close();
    connections_.remove(this->shared_from_this());
}

template <class Stream>
void SocketSession<Stream>::read() {
    if (reading_ || closed_ || pendingClose_) return;
    if (pending_.size() >= maximumPendingFrames || pendingBytes_ >= options_.maximumMessageSize) return;
    // Back-pressure: the peer's next frames wait in its own buffers until it has read our replies.
    if (queuedBytes_ > options_.maximumQueuedBytes) return;
    reading_ = true;
    auto self = this->shared_from_this();
    stream_.async_read_some(buffer_, readChunk, [self](beast::error_code error, std::size_t) { self->onRead(error); });
}

template <class Stream>
void SocketSession<Stream>::onRead(beast::error_code error) {
    reading_ = false;
    if (error) {
        idleTimer_.cancel();
        writeTimer_.cancel();
        closed_ = true;
        connections_.remove(this->shared_from_this());
        return;
    }
    armIdleTimer();
    if (buffer_.size() > options_.maximumMessageSize) {
        buffer_.consume(buffer_.size());
        releaseLargeBuffer();
        closeWith({websocket::close_code::too_big, "message too big"});
        return;
    }
    if (!stream_.is_message_done()) return read();
    if (!stream_.got_text()) {
        buffer_.consume(buffer_.size());
        closeWith({websocket::close_code::unknown_data, "text frames only"});
        return;
    }
    auto data = buffer_.data();
    auto decoded = ChannelConnection::decode(std::string_view(static_cast<const char*>(data.data()), data.size()));
    const std::size_t size = data.size();
    // Consumed before anything reads again into the buffer.
    buffer_.consume(buffer_.size());
    releaseLargeBuffer();
    received(std::move(decoded), size);
    read();
}

template <class Stream>
void SocketSession<Stream>::received(std::variant<ChannelConnection::Message, ChannelConnection::Output> decoded,
                                     std::size_t size) {
    Pending pending;
    pending.sequence = nextSequence_++;
    pending.size = size;
    pendingBytes_ += size;
    if (auto* message = std::get_if<ChannelConnection::Message>(&decoded)) {
        pending.message = std::move(*message);
    } else {
        pending.malformed = std::move(std::get<ChannelConnection::Output>(decoded));
    }
    pending_.push_back(std::move(pending));
    advance();
}

// Acts on the frames whose turn has come, in the order read, then sends what is answered at the front.
template <class Stream>
void SocketSession<Stream>::advance() {
    bool earlierUnfinished = false;
    for (auto& pending : pending_) {
        if (closed_ || pendingClose_) break;
        if (!pending.acted) {
            if (!mayAct(pending, earlierUnfinished)) break;
            act(pending);
            if (pending.closeReason) break;
        }
        if (!pending.finished) {
            if (pending.holdsLaterFrames) break;
            earlierUnfinished = true;
        }
    }
    flush();
}

// A frame acts at once when nothing before it is unanswered. Otherwise only a frame that cannot depend on the
// ones before does: an event for a topic joined now, with the storage behind the earlier ones, or a frame answered
// here; its answer still waits for theirs. A join, a leave and a malformed frame wait for all before them.
template <class Stream>
bool SocketSession<Stream>::mayAct(const Pending& pending, bool earlierUnfinished) const {
    if (!earlierUnfinished) return true;
    if (!pending.message) return false;
    return !pending.message->isJoin() && pending.message->event != "phx_leave";
}

template <class Stream>
void SocketSession<Stream>::act(Pending& pending) {
    pending.acted = true;
    if (pending.malformed) {
        pending.frames = std::move(pending.malformed->frames);
        pending.closeReason = std::move(pending.malformed->closeReason);
        pending.malformed.reset();
        pending.finished = true;
        return;
    }
    // A leave through the storage: it then follows every commit before it, and so their broadcasts.
    if (services_.logs && pending.message->event == "phx_leave" && channels_.joinReference(pending.message->topic)) {
        pending.holdsLaterFrames = true;
        fence(pending.sequence);
        return;
    }
    ChannelConnection::Output output = channels_.receive(*pending.message);
    pending.message.reset();
    pending.frames = std::move(output.frames);
    if (output.close) {
        pending.closeReason = std::move(output.closeReason);
        pending.finished = true;
        return;
    }
    if (output.request) {
        pending.holdsLaterFrames = output.request->kind == ChannelConnection::Request::Kind::join;
        route(pending.sequence, std::move(*output.request));
        return;
    }
    pending.finished = true;
}

// Sends the answers at the front, in the order their frames were read.
template <class Stream>
void SocketSession<Stream>::flush() {
    while (!pending_.empty() && pending_.front().finished) {
        Pending pending = std::move(pending_.front());
        pending_.pop_front();
        pendingBytes_ -= pending.size;
        for (auto& frame : pending.frames) send(std::move(frame));
        if (pending.closeReason) {
            // Nothing after a malformed frame is acted on.
            pending_.clear();
            pendingBytes_ = 0;
            closeWith({websocket::close_code::policy_error, *pending.closeReason});
            return;
        }
    }
    read();
}

template <class Stream>
typename SocketSession<Stream>::Pending* SocketSession<Stream>::pendingAt(std::uint64_t sequence) {
    if (pending_.empty() || sequence < pending_.front().sequence) return nullptr;
    auto index = static_cast<std::size_t>(sequence - pending_.front().sequence);
    if (index >= pending_.size() || pending_[index].sequence != sequence) return nullptr;
    return &pending_[index];
}

template <class Stream>
typename SocketSession<Stream>::ClosureMark SocketSession<Stream>::closureMark(const std::string& topic) {
    ClosureMark mark;
    auto joined = joinedAt_.find(topic);
    if (joined != joinedAt_.end()) mark.joinedAt = joined->second;
    std::lock_guard lock(closuresMutex_);
    auto found = closures_.find(topic);
    if (found != closures_.end()) mark.closes = found->second.closes;
    return mark;
}

// Closed by the server since the mark, or by an earlier frame of this socket after the topic's join. Frames
// reach the storage in the order acted on, so an earlier frame's close is always decided by now.
template <class Stream>
bool SocketSession<Stream>::closedSince(const std::string& topic, const ClosureMark& mark) {
    std::lock_guard lock(closuresMutex_);
    auto found = closures_.find(topic);
    if (found == closures_.end()) return false;
    return found->second.closes != mark.closes || found->second.closedBy > mark.joinedAt;
}

// A leave after frames with the storage is acted on once the storage has done them: a job that changes nothing,
// whose turn comes after their continuations have handed this socket their broadcasts.
template <class Stream>
void SocketSession<Stream>::fence(std::uint64_t sequence) {
    auto self = this->shared_from_this();
    auto executor = stream_.get_executor();
    auto acted = [self, sequence] {
        auto* pending = self->pendingAt(sequence);
        if (!pending) return;
        ChannelConnection::Output output = self->channels_.receive(*pending->message);
        pending->message.reset();
        pending->frames = std::move(output.frames);
        pending->finished = true;
        self->advance();
    };
    services_.storage.submit(
        [executor, acted]() -> std::function<void()> {
            return [executor, acted] { asio::post(executor, acted); };
        },
        [executor, acted] { asio::post(executor, acted); });
}

template <class Stream>
void SocketSession<Stream>::route(std::uint64_t sequence, ChannelConnection::Request request) {
    auto self = this->shared_from_this();
    auto executor = stream_.get_executor();
    auto shared = std::make_shared<const ChannelConnection::Request>(std::move(request));
    ActivityLogs& logs = *services_.logs;
    TopicRegistry& topics = services_.topics;
    const ClosureMark mark = closureMark(shared->topic);
    services_.storage.submit(
        [self, sequence, shared, executor, mark, &logs, &topics]() -> std::function<void()> {
            if (shared->kind == ChannelConnection::Request::Kind::join) {
                auto answer = std::make_shared<ActivityLogs::JoinAnswer>(
                    logs.join(self->deviceID_, shared->topic, shared->payload));
                return [self, sequence, shared, executor, answer, &topics] {
                    // Subscribed once the join committed and before any later commit is broadcast.
                    if (!answer->refusal) topics.subscribe(shared->topic, self);
                    asio::post(executor, [self, sequence, shared, answer] {
                        self->finishRequest(sequence, *shared, answer->refusal, nullptr, &answer->response);
                    });
                };
            }
            if (self->closedSince(shared->topic, mark)) {
                // The topic closed on this socket after the event was read: answered as an event for a topic
                // not joined, and nothing is changed.
                auto unmatched = std::make_shared<const JSON>(JSON::dictionary(
                    {{"status", JSON("error")}, {"response", JSON::dictionary({{"reason", JSON("unmatched topic")}})}}));
                return [self, sequence, shared, executor, unmatched] {
                    asio::post(executor, [self, sequence, shared, unmatched] {
                        auto unjoined = *shared;
                        unjoined.joinRef = "null";
                        self->finishRequest(sequence, unjoined, std::nullopt, unmatched.get());
                    });
                };
            }
            auto outcome = std::make_shared<ActivityLogs::Outcome>(
                logs.handle(self->deviceID_, shared->topic, shared->event, shared->payload));
            // The socket's later events see the closes this one decided, before the closes reach the socket.
            for (const auto& closure : outcome->closures) {
                if (!closure.deviceIDs || std::find(closure.deviceIDs->begin(), closure.deviceIDs->end(),
                                                    self->deviceID_) != closure.deviceIDs->end()) {
                    std::lock_guard lock(self->closuresMutex_);
                    auto& closures = self->closures_[closure.topic];
                    closures.closedBy = std::max(closures.closedBy, sequence);
                }
            }
            return [self, sequence, shared, executor, outcome, &topics] {
                asio::post(executor, [self, sequence, shared, outcome] {
                    self->finishRequest(sequence, *shared, std::nullopt, &outcome->reply);
                });
                // After the reply, which each socket sends before its close.
                if (!outcome->disconnectedDevices.empty()) self->connections_.closeDevices(outcome->disconnectedDevices);
                for (const auto& broadcast : outcome->broadcasts) {
                    topics.broadcast(broadcast.topic, std::make_shared<const std::string>(broadcast.entry.encode()));
                }
                for (const auto& closure : outcome->closures) topics.close(closure.topic, closure.deviceIDs);
            };
        },
        [self, sequence, shared, executor] {
            asio::post(executor, [self, sequence, shared] {
                // Not a refusal the client acts on: it tries again later.
                JSON failed = JSON::dictionary(
                    {{"status", JSON("error")},
                     {"response", JSON::dictionary({{"code", JSON(500)}, {"reason", JSON("storage failed")}})}});
                self->finishRequest(sequence, *shared, std::nullopt, &failed);
            });
        });
}

template <class Stream>
void SocketSession<Stream>::finishRequest(std::uint64_t sequence, const ChannelConnection::Request& request,
                                          std::optional<int> joinRefusal, const JSON* reply, const JSON* joinResponse) {
    auto* pending = pendingAt(sequence);
    // Gone with a socket that closed meanwhile.
    if (!pending) return;
    bool answered = request.ref != "null";
    std::vector<std::string> frames;
    if (reply) {
        if (answered) frames.push_back(ChannelConnection::frame(request.joinRef, request.ref, request.topic, "phx_reply", *reply));
    } else if (joinRefusal) {
        JSON refusal = JSON::dictionary(
            {{"status", JSON("error")},
             {"response", JSON::dictionary({{"code", JSON(*joinRefusal)}, {"reason", JSON("join refused")}})}});
        if (answered) frames.push_back(ChannelConnection::frame(request.joinRef, request.ref, request.topic, "phx_reply", refusal));
    } else {
        frames = channels_.completeJoin(request, joinResponse ? *joinResponse : JSON::dictionary());
        joinedAt_[request.topic] = sequence;
    }
    for (auto& frame : frames) pending->frames.push_back(std::move(frame));
    pending->finished = true;
    advance();
}

// Many entries for one socket in a row take one turn on its strand.
template <class Stream>
void SocketSession<Stream>::deliver(const std::string& topic, std::shared_ptr<const std::string> entry) {
    bool first = false;
    {
        std::lock_guard lock(deliveriesMutex_);
        first = deliveries_.empty();
        deliveries_.push_back({topic, std::move(entry)});
    }
    if (first) asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->takeDeliveries(); });
}

template <class Stream>
void SocketSession<Stream>::closeTopic(const std::string& topic) {
    {
        std::lock_guard lock(closuresMutex_);
        ++closures_[topic].closes;
    }
    bool first = false;
    {
        std::lock_guard lock(deliveriesMutex_);
        first = deliveries_.empty();
        deliveries_.push_back({topic, nullptr});
    }
    if (first) asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->takeDeliveries(); });
}

template <class Stream>
void SocketSession<Stream>::takeDeliveries() {
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(deliveriesMutex_);
        deliveries.swap(deliveries_);
    }
    for (auto& delivery : deliveries) {
        if (!delivery.entry) {
            if (auto frame = channels_.closeTopic(delivery.topic)) send(std::move(*frame));
        } else if (auto reference = channels_.joinReference(delivery.topic)) {
            send(ChannelConnection::encodedFrame(*reference, "null", delivery.topic, "activity", *delivery.entry));
        }
    }
}

template <class Stream>
void SocketSession<Stream>::send(std::string frame) {
    if (closed_) return;
    queuedBytes_ += frame.size();
    queue_.push_back(std::move(frame));
    if (!writing_) write();
}

template <class Stream>
void SocketSession<Stream>::write() {
    if (queue_.empty()) {
        writing_ = false;
        ++writeGeneration_;
        writeTimer_.cancel();
        if (pendingClose_) finishClose();
        return;
    }
    writing_ = true;
    armWriteTimer();
    // Every frame queued so far in one write, up to a bound, framed here: the stream above writes only its
    // control frames, and those through the same queue below.
    auto batch = std::make_shared<std::string>();
    std::size_t count = 0;
    for (const auto& frame : queue_) {
        if (count > 0 && batch->size() + frame.size() > maximumWriteBatch) break;
        appendTextFrame(*batch, frame);
        ++count;
    }
    auto self = this->shared_from_this();
    stream_.next_layer().async_write_some(asio::buffer(*batch), [self, batch, count](beast::error_code error, std::size_t) {
        for (std::size_t index = 0; index < count; ++index) {
            self->queuedBytes_ -= self->queue_.front().size();
            self->queue_.pop_front();
        }
        if (error) {
            self->queue_.clear();
            self->queuedBytes_ = 0;
            self->writing_ = false;
            self->writeTimer_.cancel();
            return;
        }
        self->read();
        self->write();
    });
}

template <class Stream>
void SocketSession<Stream>::closeWith(websocket::close_reason reason) {
    if (pendingClose_ || closed_) return;
    idleTimer_.cancel();
    // Frames already queued go out first; the close follows the last of them.
    pendingClose_ = std::move(reason);
    if (!writing_) finishClose();
}

template <class Stream>
void SocketSession<Stream>::finishClose() {
    auto self = this->shared_from_this();
    armWriteTimer();
    stream_.async_close(*pendingClose_, [self](beast::error_code) {
        self->closed_ = true;
        ++self->writeGeneration_;
        self->writeTimer_.cancel();
        self->connections_.remove(self);
    });
}

template <class Stream>
void SocketSession<Stream>::close() {
    auto self = this->shared_from_this();
    asio::dispatch(stream_.get_executor(), [self]() { self->closeWith({websocket::close_code::going_away, "server stopping"}); });
}

// One HTTP connection: requests in order, until an upgrade hands the connection over or the peer leaves.
// Stream is plain TCP, or TLS over it (whose handshake comes first).
template <class Stream>
class HTTPSession : public std::enable_shared_from_this<HTTPSession<Stream>> {
public:
    static constexpr bool isTLS = std::is_same_v<Stream, TLSStream>;

    HTTPSession(Stream stream, DeviceRegistry& registry, ChannelServices services, const HTTPServer::Options& options,
                Connections& connections, BinaryStore* binaryStore)
        : stream_(std::move(stream)),
          registry_(registry),
          storage_(services.storage),
          services_(services),
          options_(options),
          connections_(connections),
          binaryStore_(binaryStore) {}

    void start() {
        if constexpr (isTLS) {
            beast::get_lowest_layer(stream_).expires_after(requestTimeout);
            auto self = this->shared_from_this();
            stream_.async_handshake(asio::ssl::stream_base::server, [self](beast::error_code error) {
                if (error) return self->closeTransport();
                self->read();
            });
        } else {
            read();
        }
    }

private:
    void read() {
        parser_.emplace();
        // Limited once the route is known: binary uploads stream bodies of any size.
        parser_->body_limit(boost::none);
        parser_->header_limit(16 * 1024);
        beast::get_lowest_layer(stream_).expires_after(requestTimeout);
        auto self = this->shared_from_this();
        // The header first: binary transfers stream their bodies instead of reading them whole.
        http::async_read_header(stream_, buffer_, *parser_,
                                [self](beast::error_code error, std::size_t) { self->onHeader(error); });
    }

    void onHeader(beast::error_code error) {
        // A declared length over the limit already fails the header: answered as a body that is too large.
        if (error) return onRead(error);
        if (routeBinary()) return;
        if (auto length = parser_->content_length(); length && *length > options_.maximumBodySize) {
            return onRead(http::error::body_limit);
        }
        parser_->body_limit(options_.maximumBodySize);
        auto self = this->shared_from_this();
        http::async_read(stream_, buffer_, *parser_,
                         [self](beast::error_code error, std::size_t) { self->onRead(error); });
    }

    static std::vector<std::string_view> pathSegments(std::string_view path) {
        std::vector<std::string_view> segments;
        while (!path.empty()) {
            path.remove_prefix(1);
            auto end = path.find('/');
            segments.push_back(path.substr(0, end));
            path = end == std::string_view::npos ? std::string_view() : path.substr(end);
        }
        return segments;
    }

    static std::optional<std::string_view> headerValue(const http::request_header<>& header, std::string_view name) {
        auto found = header.find(beast::string_view(name.data(), name.size()));
        if (found == header.end()) return std::nullopt;
        return std::string_view(found->value().data(), found->value().size());
    }

    // Binary transfers and the notification fetch; false leaves the request to the ordinary routes.
    bool routeBinary() {
        const auto& header = parser_->get();
        std::string_view target(header.target().data(), header.target().size());
        auto segments = pathSegments(target.substr(0, target.find('?')));
        const auto nonce = headerValue(header, "X-Velmora-Nonce").value_or("");
        const auto deviceHeader = headerValue(header, "X-Velmora-Device-ID");
        const bool isBinary =
            segments.size() >= 4 && segments[0] == "binary" && segments[1] == "api" && segments[2] == "user";
        const std::optional<std::string> deviceText =
            deviceHeader ? std::optional<std::string>(*deviceHeader) : std::nullopt;
        auto self = this->shared_from_this();
        if (isBinary && segments.size() == 4 && header.method() == http::verb::put) {
            if (!binaryStore_) {
                respondEarly(DeviceRegistry::errorAnswer(404, "not found"));
                return true;
            }
            proveDevice(std::string(segments[3]), deviceText, std::string(nonce),
                        [self](std::string device) { self->startUpload(std::move(device)); });
            return true;
        }
        if (isBinary && segments.size() == 6 && segments[4] == "downloads" && header.method() == http::verb::get) {
            if (!binaryStore_) {
                respondEarly(DeviceRegistry::errorAnswer(404, "not found"));
                return true;
            }
            proveDevice(std::string(segments[3]), deviceText, std::string(nonce),
                        [self, attachmentID = std::string(segments[5])](std::string device) {
                            self->startDownload(std::move(device), attachmentID);
                        });
            return true;
        }
        if (segments.size() == 6 && segments[0] == "api" && segments[1] == "v1" && segments[2] == "devices" &&
            segments[4] == "notifications" && header.method() == http::verb::get) {
            // Proven devices learn that the notification is unknown: the server keeps no notifications yet.
            proveDevice(std::string(segments[3]), std::nullopt, std::string(nonce), [self](std::string) {
                self->respondEarly(DeviceRegistry::errorAnswer(404, "not found"));
            });
            return true;
        }
        return false;
    }

    // The device's proof consumes its nonce in the storage: checked on the storage thread, then `proven` runs
    // on this connection's strand with the device, or the request is refused (403) or failed (500).
    void proveDevice(std::string pathDeviceID, std::optional<std::string> deviceHeader, std::string nonce,
                     std::function<void(std::string)> proven) {
        DeviceRegistry& registry = registry_;
        inStorage<std::optional<std::string>>(
            [&registry, pathDeviceID = std::move(pathDeviceID), deviceHeader = std::move(deviceHeader),
             nonce = std::move(nonce)] {
                return registry.authorizeDeviceRequest(
                    pathDeviceID, deviceHeader ? std::optional<std::string_view>(*deviceHeader) : std::nullopt,
                    nonce);
            },
            [self = this->shared_from_this(), proven = std::move(proven)](
                std::optional<std::optional<std::string>> device) {
                if (!device) return self->respondEarly(DeviceRegistry::errorAnswer(500, "storage failed"));
                if (!*device) return self->respondEarly(DeviceRegistry::errorAnswer(403, "forbidden"));
                proven(std::move(**device));
            });
    }

    // An answer before the body was read: the connection ends after it, and a body still coming is dropped.
    void respondEarly(const HTTPAnswer& answer) { respond(answer, parser_->get().version(), false); }

    // The device is proven before "100 Continue": a refused upload never sends its body.
    void startUpload(std::string device) {
        const auto& header = parser_->get();
        if (headerValue(header, "Content-Type") != std::optional<std::string_view>("application/x.velmora.binary.v1")) {
            return respondEarly(DeviceRegistry::errorAnswer(415, "unsupported content type"));
        }
        const bool expectsContinue = beast::iequals(header[http::field::expect], "100-continue");
        const auto version = header.version();
        uploadParser_.emplace(std::move(*parser_));
        uploadParser_->body_limit(boost::none);
        // Reads take at most the buffer's free room, which stays near 512 bytes unless room is made: a body
        // read that way costs a system call per half kilobyte.
        buffer_.reserve(64 * 1024);
        upload_.emplace(*binaryStore_, std::move(device));
        if (!expectsContinue) return readUploadBody();
        auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, version);
        auto self = this->shared_from_this();
        http::async_write(stream_, *interim, [self, interim](beast::error_code error, std::size_t) {
            if (error) return self->closeTransport();
            self->readUploadBody();
        });
    }

    void readUploadBody() {
        if (uploadParser_->is_done()) return finishUpload();
        auto& body = uploadParser_->get().body();
        body.data = transferBuffer().data();
        body.size = transferBuffer().size();
        beast::get_lowest_layer(stream_).expires_after(requestTimeout);
        auto self = this->shared_from_this();
        http::async_read(stream_, buffer_, *uploadParser_,
                         [self](beast::error_code error, std::size_t) { self->onUploadBody(error); });
    }

    void onUploadBody(beast::error_code error) {
        if (error == http::error::need_buffer) error = {};
        if (error) return closeTransport();
        const auto received = transferBuffer().size() - uploadParser_->get().body().size;
        feedUpload({reinterpret_cast<const std::uint8_t*>(transferBuffer().data()), received});
    }

    // Applies the frames in the bytes; stops before a frame that needs the body's records stored and goes on
    // with the rest once they are.
    void feedUpload(std::span<const std::uint8_t> bytes) {
        std::size_t used = 0;
        try {
            used = upload_->frames.feedUntil(bytes, [this](UploadFrame& frame) {
                if (upload_->session.needsRecordsBefore(frame)) {
                    upload_->held = std::move(frame);
                    return false;
                }
                upload_->session.apply(frame);
                return true;
            });
        } catch (...) {
            return refuseUpload(std::current_exception());
        }
        if (!upload_->held) return readUploadBody();
        Data rest(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
        applyUploadRecords([self = this->shared_from_this(), rest = std::move(rest)] {
            try {
                self->upload_->session.apply(*self->upload_->held);
            } catch (...) {
                return self->refuseUpload(std::current_exception());
            }
            self->upload_->held.reset();
            self->feedUpload(rest);
        });
    }

    // The body's records go to the storage thread in one transaction; a refusal there undoes them all.
    void applyUploadRecords(std::function<void()> next) {
        auto records = std::make_shared<std::vector<UploadRecord>>(upload_->session.takeRecords());
        auto afterwards = [self = this->shared_from_this(), next = std::move(next)] {
            try {
                self->upload_->session.recordsApplied();
            } catch (...) {
                return self->refuseUpload(std::current_exception());
            }
            next();
        };
        if (!options_.applyUploadRecords || records->empty()) return afterwards();
        auto refusal = std::make_shared<std::optional<TransferRefused>>();
        auto self = this->shared_from_this();
        auto executor = stream_.get_executor();
        TopicRegistry& topics = services_.topics;
        storage_.submit(
            [apply = options_.applyUploadRecords, deviceID = upload_->session.deviceID(), records, refusal, executor,
             afterwards, &topics]() -> std::function<void()> {
                std::vector<UploadBroadcast> broadcasts;
                try {
                    broadcasts = apply(deviceID, *records);
                } catch (const TransferRefused& refused) {
                    *refusal = refused;
                    throw;  // undoes this body's records
                }
                // Broadcast from the storage thread once committed, as the channel's own events are: in offset order.
                return [broadcasts = std::move(broadcasts), executor, afterwards, &topics] {
                    for (const auto& broadcast : broadcasts) {
                        topics.broadcast(broadcast.topic,
                                         std::make_shared<const std::string>(broadcast.entry.encode()));
                    }
                    asio::post(executor, afterwards);
                };
            },
            [self, executor, refusal] {
                asio::post(executor, [self, refusal] {
                    if (*refusal) return self->refuseUpload(std::make_exception_ptr(**refusal));
                    self->refuseUpload(
                        std::make_exception_ptr(std::runtime_error("storing the upload's records failed")));
                });
            });
    }

    void finishUpload() {
        if (upload_->session.hasPendingRecords()) {
            return applyUploadRecords([self = this->shared_from_this()] { self->finishUpload(); });
        }
        const bool keepAlive = uploadParser_->get().keep_alive();
        const auto version = uploadParser_->get().version();
        try {
            upload_->session.finish(upload_->frames.atFrameBoundary());
        } catch (...) {
            return refuseUpload(std::current_exception());
        }
        const auto completed = upload_->session.completedFile();
        const std::string deviceID = upload_->session.deviceID();
        upload_.reset();
        uploadParser_.reset();
        // The acknowledgement is exactly these two bytes, once everything the body carried is stored.
        if (!completed || !options_.completeUpload) return respond({200, JSON::dictionary()}, version, keepAlive);
        // A replayed body completes again: a completion that failed before is made up for by the client's retry.
        auto self = this->shared_from_this();
        auto executor = stream_.get_executor();
        TopicRegistry& topics = services_.topics;
        storage_.submit(
            [complete = options_.completeUpload, deviceID, attachmentID = *completed, self, executor, version,
             keepAlive, &topics]() -> std::function<void()> {
                auto broadcasts = complete(deviceID, attachmentID);
                return [broadcasts = std::move(broadcasts), self, executor, version, keepAlive, &topics] {
                    for (const auto& broadcast : broadcasts) {
                        topics.broadcast(broadcast.topic,
                                         std::make_shared<const std::string>(broadcast.entry.encode()));
                    }
                    asio::post(executor, [self, version, keepAlive] {
                        self->respond({200, JSON::dictionary()}, version, keepAlive);
                    });
                };
            },
            [self, executor, version] {
                asio::post(executor, [self, version] {
                    self->respond(uploadRefusal(500, "storing the completion failed"), version, false);
                });
            });
    }

    void refuseUpload(std::exception_ptr error) {
        HTTPAnswer answer = uploadRefusal(500, "upload failed");
        try {
            std::rethrow_exception(error);
        } catch (const TransferRefused& refused) {
            answer = uploadRefusal(refused.status, refused.what());
        } catch (const UploadFormatError& malformed) {
            answer = uploadRefusal(400, malformed.what());
        } catch (const std::exception& failure) {
            log().error("upload failed", {logPublic("error", failure.what())});
        }
        const auto version = uploadParser_->get().version();
        upload_.reset();
        uploadParser_.reset();
        respond(answer, version, false);
    }

    void startDownload(const std::string& device, const std::string& attachmentID, bool mayRead = false) {
        const auto& header = parser_->get();
        auto download = std::make_shared<Download>();
        try {
            download->plan = DownloadPlan::make(*binaryStore_, device, attachmentID, mayRead);
        } catch (const TransferRefused& refused) {
            if (refused.status == 403 && !mayRead && options_.downloadAccess) {
                return checkDownloadAccess(device, attachmentID);
            }
            return respondEarly(DeviceRegistry::errorAnswer(refused.status, refused.what()));
        }
        download->response.version(header.version());
        download->response.result(http::status::ok);
        download->response.set(http::field::content_type, "application/octet-stream");
        download->response.keep_alive(header.keep_alive());
        download->response.content_length(download->plan.contentLength);
        download->response.body().data = nullptr;
        download->response.body().more = true;
        download->serializer.emplace(download->response);
        download_ = download;
        auto self = this->shared_from_this();
        http::async_write_header(stream_, *download->serializer, [self](beast::error_code error, std::size_t) {
            if (error) return self->closeTransport();
            self->writeDownload();
        });
    }

    // Another device uploaded the content: the storage decides whether this device may read it.
    void checkDownloadAccess(const std::string& device, const std::string& attachmentID) {
        auto self = this->shared_from_this();
        auto executor = stream_.get_executor();
        storage_.submit(
            [access = options_.downloadAccess, device, attachmentID, self, executor]() -> std::function<void()> {
                const bool mayRead = access(device, attachmentID);
                return [self, executor, device, attachmentID, mayRead] {
                    asio::post(executor, [self, device, attachmentID, mayRead] {
                        if (!mayRead) return self->respondEarly(DeviceRegistry::errorAnswer(403, "no access"));
                        self->startDownload(device, attachmentID, true);
                    });
                };
            },
            [self, executor] {
                asio::post(executor, [self] {
                    self->respondEarly(DeviceRegistry::errorAnswer(500, "checking access failed"));
                });
            });
    }

    // Fills the transfer buffer with the next record headers and ciphertext; 0 at the end. Throws when a chunk
    // file is not what the plan says.
    std::size_t nextDownloadPiece() {
        auto& download = *download_;
        std::size_t filled = 0;
        while (filled < transferBuffer().size() && download.record < download.plan.records.size()) {
            const auto& record = download.plan.records[download.record];
            if (!download.file) {
                download.file.reset(::open(record.path.c_str(), O_RDONLY | O_CLOEXEC));
                if (!download.file) throw std::runtime_error("chunk file missing");
                auto recordHeader = DownloadPlan::recordHeader(static_cast<std::uint32_t>(download.record),
                                                               record.isFinal, record.length);
                download.pending.assign(recordHeader.begin(), recordHeader.end());
                download.left = record.length;
            }
            if (!download.pending.empty()) {
                const auto take = std::min(download.pending.size(), transferBuffer().size() - filled);
                std::copy_n(download.pending.begin(), take,
                            transferBuffer().begin() + static_cast<std::ptrdiff_t>(filled));
                download.pending.erase(download.pending.begin(),
                                       download.pending.begin() + static_cast<std::ptrdiff_t>(take));
                filled += take;
                continue;
            }
            const auto want = std::min<std::size_t>(download.left, transferBuffer().size() - filled);
            auto read = readFully(download.file.get(),
                                  {reinterpret_cast<std::uint8_t*>(transferBuffer().data()) + filled, want});
            if (read <= 0 && want > 0) throw std::runtime_error("chunk file shorter than planned");
            filled += static_cast<std::size_t>(read);
            download.left -= static_cast<std::size_t>(read);
            if (download.left == 0) {
                download.file.reset();
                download.record += 1;
            }
        }
        return filled;
    }

    void writeDownload() {
        auto& download = *download_;
        std::size_t size = 0;
        try {
            size = nextDownloadPiece();
        } catch (const std::exception& failure) {
            log().error("download failed", {logPublic("error", failure.what())});
            download_.reset();
            return closeTransport();
        }
        download.response.body().data = size ? transferBuffer().data() : nullptr;
        download.response.body().size = size;
        download.response.body().more = size > 0;
        beast::get_lowest_layer(stream_).expires_after(requestTimeout);
        auto self = this->shared_from_this();
        http::async_write(stream_, *download.serializer, [self, size](beast::error_code error, std::size_t) {
            if (error == http::error::need_buffer) error = {};
            if (error) return self->closeTransport();
            if (size > 0) return self->writeDownload();
            const bool keepAlive = self->download_->response.keep_alive();
            self->download_.reset();
            if (!keepAlive) return self->finish();
            self->read();
        });
    }

    void onRead(beast::error_code error) {
        if (error == http::error::body_limit) {
            respond(DeviceRegistry::errorAnswer(413, "body too large"), 11, false);
            return;
        }
        if (error == http::error::header_limit) {
            respond(DeviceRegistry::errorAnswer(431, "header too large"), 11, false);
            return;
        }
        if (isMalformedRequest(error)) {
            respond(DeviceRegistry::errorAnswer(400, "malformed request"), 11, false);
            return;
        }
        if (error) return closeTransport();
        http::request<http::string_body> request = parser_->release();
        if (websocket::is_upgrade(request)) {
            upgrade(std::move(request));
            return;
        }
        route(std::move(request));
    }

    // A request the parser refused for its form; not a peer that left or went quiet.
    static bool isMalformedRequest(beast::error_code error) {
        if (!error || error.category() != beast::http::make_error_code(http::error::bad_target).category()) return false;
        return error != http::error::end_of_stream && error != http::error::partial_message &&
               error != http::error::need_more && error != http::error::need_buffer;
    }

    void closeTransport() {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    }

    void route(http::request<http::string_body> request) {
        std::string_view target(request.target().data(), request.target().size());
        std::string_view path = target.substr(0, target.find('?'));
        bool isPost = request.method() == http::verb::post;
        unsigned version = request.version();
        bool keepAlive = request.keep_alive();
        if (path == "/api/v1/devices/new" || path == "/api/v1/devices") {
            if (!isPost) return respond(DeviceRegistry::errorAnswer(405, "method not allowed"), version, keepAlive);
            bool isRegistration = path == "/api/v1/devices/new";
            auto body = std::make_shared<std::string>(std::move(request.body()));
            DeviceRegistry& registry = registry_;
            inStorage<HTTPAnswer>(
                [&registry, isRegistration, body] {
                    return isRegistration ? registry.registerDevice(*body) : registry.answerChallenge(*body);
                },
                [self = this->shared_from_this(), version, keepAlive](std::optional<HTTPAnswer> answer) {
                    if (!answer) return self->respond(DeviceRegistry::errorAnswer(500, "storage failed"), version, false);
                    self->respond(*answer, version, keepAlive);
                });
            return;
        }
        if (path == "/api/v1/ma") {
            if (!isPost) return respond(DeviceRegistry::errorAnswer(405, "method not allowed"), version, keepAlive);
            return respond(UsageMetrics::report(request.body()), version, keepAlive);
        }
        if (options_.developmentIntegrations && path.size() > 22 && path.starts_with("/integrations/") &&
            path.ends_with("/refresh")) {
            const auto type = path.substr(14, path.size() - 14 - 8);
            if (type.find('/') == std::string_view::npos) {
                if (!isPost) return respond(DeviceRegistry::errorAnswer(405, "method not allowed"), version, keepAlive);
                const auto query = path.size() < target.size() ? target.substr(path.size() + 1) : std::string_view();
                const auto contentType = request[http::field::content_type];
                return respond(options_.developmentIntegrations->refresh(
                                   type, query, std::string_view(contentType.data(), contentType.size()),
                                   request.body()),
                               version, keepAlive);
            }
        }
        if (!options_.modelArchiveDirectory.empty() && path.starts_with(modelArchivePathPrefix)) {
            if (request.method() != http::verb::get) {
                return respond(DeviceRegistry::errorAnswer(405, "method not allowed"), version, keepAlive);
            }
            auto archive = readModelArchive(options_.modelArchiveDirectory, path.substr(modelArchivePathPrefix.size()));
            if (archive) return respondArchive(std::move(*archive), version, keepAlive);
        }
        respond(DeviceRegistry::errorAnswer(404, "not found"), version, keepAlive);
    }

    // Development archives are small: read whole and sent in one body.
    void respondArchive(std::string content, unsigned version, bool keepAlive) {
        auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, version);
        response->set(http::field::content_type, "application/zip");
        response->keep_alive(keepAlive);
        response->body() = std::move(content);
        response->prepare_payload();
        auto self = this->shared_from_this();
        http::async_write(stream_, *response, [self, response](beast::error_code error, std::size_t) {
            if (error) return;
            if (!response->keep_alive()) return self->finish();
            self->read();
        });
    }

    // Computes on the storage thread and hands the result (absent when the storage failed) back to this
    // connection's strand once committed: the I/O threads never wait for the database.
    template <class Result>
    void inStorage(std::function<Result()> compute, std::function<void(std::optional<Result>)> finish) {
        auto executor = stream_.get_executor();
        auto finished = std::make_shared<std::function<void(std::optional<Result>)>>(std::move(finish));
        storage_.submit(
            [compute = std::move(compute), executor, finished]() -> std::function<void()> {
                auto result = std::make_shared<Result>(compute());
                return [executor, finished, result] {
                    asio::post(executor, [finished, result] { (*finished)(std::move(*result)); });
                };
            },
            [executor, finished] { asio::post(executor, [finished] { (*finished)(std::nullopt); }); });
    }

    void upgrade(http::request<http::string_body> request) {
        std::string_view target(request.target().data(), request.target().size());
        auto url = boost::urls::parse_origin_form(target);
        auto query = std::make_shared<SocketQuery>();
        bool isSocket = url && url->path() == "/socket/websocket";
        if (isSocket) {
            // Form rules: "+" is a space and percent escapes are decoded; the values are never logged.
            boost::urls::encoding_opts form;
            form.space_as_plus = true;
            for (auto param : url->params(form)) {
                if (param.key == "device_id") query->deviceID = param.value;
                else if (param.key == "shared_secret") query->sharedSecret = param.value;
                else if (param.key == "connect_nonce") query->connectNonce = param.value;
                else if (param.key == "vsn") query->vsn = param.value;
            }
        }
        if (!isSocket) return respond(DeviceRegistry::errorAnswer(403, "forbidden"), request.version(), false);
        DeviceRegistry& registry = registry_;
        auto upgrading = std::make_shared<http::request<http::string_body>>(std::move(request));
        inStorage<std::optional<std::string>>(
            [&registry, logs = services_.logs, query] {
                auto deviceID = registry.authorizeSocket(*query);
                if (deviceID && logs && logs->refusesSocket(*deviceID)) return std::optional<std::string>();
                return deviceID;
            },
            [self = this->shared_from_this(), upgrading](std::optional<std::optional<std::string>> deviceID) {
                self->accept(std::move(*upgrading), deviceID ? std::move(*deviceID) : std::nullopt);
            });
    }

    void accept(http::request<http::string_body> request, std::optional<std::string> deviceID) {
        if (!deviceID) {
            respond(DeviceRegistry::errorAnswer(403, "forbidden"), request.version(), false);
            return;
        }
        // The socket's own timeouts take over from here.
        beast::get_lowest_layer(stream_).expires_never();
        auto session = std::make_shared<SocketSession<Stream>>(std::move(stream_), std::move(*deviceID), options_,
                                                               connections_, services_);
        session->accept(std::move(request));
    }

    void respond(const HTTPAnswer& answer, unsigned version, bool keepAlive) {
        auto response = std::make_shared<http::response<http::string_body>>(jsonResponse(answer, version, keepAlive));
        auto self = this->shared_from_this();
        http::async_write(stream_, *response, [self, response](beast::error_code error, std::size_t) {
            if (error) return;
            if (!response->keep_alive()) return self->finish();
            self->read();
        });
    }

    // Ends a connection after its last answer without resetting it before the peer has read that answer:
    // over TLS the close_notify exchange does so; over TCP our side is shut and what the peer still sends
    // (a refused body) is read and dropped until it closes.
    void finish() {
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
        auto self = this->shared_from_this();
        if constexpr (isTLS) {
            stream_.async_shutdown([self](beast::error_code) { self->closeTransport(); });
        } else {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain() {
        auto self = this->shared_from_this();
        stream_.async_read_some(asio::buffer(transferBuffer()), [self](beast::error_code error, std::size_t) {
            if (!error) self->drain();
        });
    }

    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    DeviceRegistry& registry_;
    StorageThread& storage_;
    ChannelServices services_;
    const HTTPServer::Options& options_;
    Connections& connections_;
    BinaryStore* binaryStore_;

    // One binary transfer at a time per connection.
    struct Upload {
        Upload(BinaryStore& store, std::string deviceID) : session(store, std::move(deviceID)) {}
        UploadFrameParser frames{{}};
        UploadSession session;
        std::optional<UploadFrame> held;  // the frame that waits for the records to be stored
    };
    struct Download {
        DownloadPlan plan;
        http::response<http::buffer_body> response;
        std::optional<http::response_serializer<http::buffer_body>> serializer;
        std::size_t record = 0;
        UniqueFd file;
        std::vector<std::uint8_t> pending;  // the rest of the current record's header
        std::size_t left = 0;               // ciphertext bytes of the current record still to send
    };
    // Allocated by the connection's first transfer or drain, not with every connection: most only register
    // or upgrade to a socket, and idle sockets should not keep what their upgrade request never used.
    std::vector<char>& transferBuffer() {
        if (transferBuffer_.empty()) transferBuffer_.resize(64 * 1024);
        return transferBuffer_;
    }
    std::vector<char> transferBuffer_;
    std::optional<http::request_parser<http::buffer_body>> uploadParser_;
    std::optional<Upload> upload_;
    std::shared_ptr<Download> download_;
};

}  // namespace

struct HTTPServer::Impl {
    Impl(Options options, DeviceRegistry& registry, ActivityLogs* logs)
        : options(std::move(options)), registry(registry), logs(logs), acceptor(io), acceptPause(io) {
        if (!this->options.binaryDirectory.empty())
            binaryStore = std::make_unique<BinaryStore>(this->options.binaryDirectory);
    }

    static bool isOutOfDescriptors(beast::error_code error) {
        return error == asio::error::no_descriptors || error == beast::error_code(ENFILE, beast::system_category());
    }

    ChannelServices services() { return {*storage, logs, topics}; }

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (isOutOfDescriptors(error)) {
                // The waiting connection stays queued and the listener stays readable: accepting again at
                // once would spin. Wait for descriptors to come free, longer each time.
                acceptDelay = acceptDelay.count() == 0 ? options.acceptBackoff
                                                       : std::min<std::chrono::milliseconds>(acceptDelay * 2, std::chrono::seconds(1));
                log().error("accept paused", {logPublic("reason", "out of descriptors"),
                                              logPublic("milliseconds", acceptDelay.count())});
                acceptPause.expires_after(acceptDelay);
                acceptPause.async_wait([this](beast::error_code waited) {
                    if (waited != asio::error::operation_aborted) accept();
                });
                return;
            }
            acceptDelay = std::chrono::milliseconds(0);
            if (!error) {
                // Replies are small frames: without this, pipelined replies wait for delayed acknowledgements.
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                if (tls) {
                    std::make_shared<HTTPSession<TLSStream>>(TLSStream(std::move(socket), *tls), registry, services(),
                                                             options, connections, binaryStore.get())
                        ->start();
                } else {
                    std::make_shared<HTTPSession<PlainStream>>(PlainStream(std::move(socket)), registry, services(),
                                                               options, connections, binaryStore.get())
                        ->start();
                }
            }
            accept();
        });
    }

    Options options;
    DeviceRegistry& registry;
    ActivityLogs* logs;
    TopicRegistry topics;
    std::unique_ptr<BinaryStore> binaryStore;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer acceptPause;
    std::chrono::milliseconds acceptDelay{0};
    Connections connections;
    // Made by start() and ended by stop() once the I/O threads are gone; its continuations post to io.
    std::optional<StorageThread> storage;
    std::optional<asio::ssl::context> tls;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    std::mutex stopMutex;
    std::condition_variable stopped;
    bool isStopped = false;
};

HTTPServer::HTTPServer(Options options, DeviceRegistry& registry, ActivityLogs* logs)
    : impl_(std::make_unique<Impl>(std::move(options), registry, logs)) {}

HTTPServer::~HTTPServer() { stop(); }

void HTTPServer::start() {
    if (impl_->options.tls) {
        // TLS 1.2 and later only; the files are read once, here, so that a bad one fails the start.
        auto& context = impl_->tls.emplace(asio::ssl::context::tls_server);
        context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        context.use_certificate_chain_file(impl_->options.tls->certificateChainFile.string());
        context.use_private_key_file(impl_->options.tls->privateKeyFile.string(), asio::ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address(impl_->options.address), impl_->options.port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->storage.emplace(impl_->registry.storage());
    impl_->work.emplace(impl_->io.get_executor());
    impl_->accept();
    for (std::size_t i = 0; i < std::max<std::size_t>(1, impl_->options.threads); ++i) {
        impl_->threads.emplace_back([this] { impl_->io.run(); });
    }
    log().info("listening", {logPublic("address", impl_->options.address), logPublic("port", port()),
                             logPublic("tls", impl_->tls ? "yes" : "no")});
}

void HTTPServer::stop() {
    if (impl_->threads.empty()) return;
    asio::post(impl_->io, [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->acceptPause.cancel();
    });
    impl_->connections.closeAll();
    impl_->work.reset();
    // Closing handshakes get a moment; then whatever is left is cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    impl_->io.stop();
    for (auto& thread : impl_->threads) thread.join();
    impl_->threads.clear();
    impl_->storage.reset();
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
