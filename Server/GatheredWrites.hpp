#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quoril::Server {

// The layer below a socket's WebSocket stream: what is written while a send is under way waits in one buffer
// and leaves with the next send, so that the many small frames of a busy topic cost one system call together
// instead of one each. A data frame counts as written once buffered while the buffer is under its limit (past
// it, once the buffer drains below it), so that a peer that does not read still holds back the writer above. A
// control frame or the upgrade's answer counts as written only once it has left, so that a closing handshake's
// teardown comes after its last byte. The socket writes its own text frames here, several in one write; the
// WebSocket stream above writes only its control frames, and no data frame is taken after a close frame.
template <class Next>
class GatheredWrites {
public:
    using executor_type = typename Next::executor_type;
    using next_layer_type = Next;

    explicit GatheredWrites(Next&& next, std::size_t limit = 64 * 1024)
        : next_(std::move(next)), state_(std::make_shared<State>(limit, next_)) {}
    ~GatheredWrites() { state_->next = nullptr; }
    GatheredWrites(const GatheredWrites&) = delete;
    GatheredWrites& operator=(const GatheredWrites&) = delete;

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [state = state_](auto completion, const Buffers& written) {
                write(state, written, Completion(std::move(completion)));
            },
            handler, buffers);
    }

private:
    // The completion of one write from above, kept until its bytes may count as written.
    class Completion {
    public:
        Completion() = default;
        template <class Handler>
        explicit Completion(Handler&& handler)
            : call_(std::make_unique<Call<std::decay_t<Handler>>>(std::forward<Handler>(handler))) {}
        explicit operator bool() const noexcept { return call_ != nullptr; }
        void operator()(boost::beast::error_code error, std::size_t size) {
            auto call = std::move(call_);
            call->invoke(error, size);
        }

    private:
        struct Base {
            virtual ~Base() = default;
            virtual void invoke(boost::beast::error_code error, std::size_t size) = 0;
        };
        template <class Handler>
        struct Call final : Base {
            explicit Call(Handler handler) : handler(std::move(handler)) {}
            void invoke(boost::beast::error_code error, std::size_t size) override { std::move(handler)(error, size); }
            Handler handler;
        };
        std::unique_ptr<Base> call_;
    };

    struct State {
        State(std::size_t limit, Next& next) : limit(limit), next(&next) {}
        const std::size_t limit;
        // Cleared when the layer goes: a send that completes later starts nothing.
        Next* next;
        std::vector<char> waiting;  // written and not yet sent
        std::vector<char> sending;  // the bytes of the send under way
        bool isSending = false;
        // The first failed send: every later write fails with it.
        boost::beast::error_code error;
        // A close frame went out: no data frame may follow it.
        bool closing = false;
        // Writes from above not complete yet: the socket's data and the WebSocket stream's control frames each
        // write one at a time, but the two may wait here together.
        struct Held {
            Completion completion;
            std::size_t size = 0;
            std::uint64_t end = 0;  // for a control frame: complete once every byte up to here has left
            bool waitsForAll = false;
        };
        std::vector<Held> held;
        std::uint64_t appended = 0;  // bytes taken from above, in all
        std::uint64_t sent = 0;      // bytes that have left, in all

        std::size_t buffered() const noexcept { return waiting.size() + sending.size(); }
    };

    // The first byte written, which opens a WebSocket frame's header (or the upgrade's HTTP answer).
    template <class Buffers>
    static std::uint8_t firstByte(const Buffers& buffers) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            boost::asio::const_buffer buffer(*it);
            if (buffer.size() != 0) return *static_cast<const std::uint8_t*>(buffer.data());
        }
        return 0;
    }

    static void complete(const std::shared_ptr<State>& state, Completion completion, boost::beast::error_code error,
                         std::size_t size) {
        // Never inside the call that wrote. The writer above runs on the stream's own executor.
        boost::asio::post(state->next->get_executor(), [completion = std::move(completion), error, size]() mutable {
            completion(error, size);
        });
    }

    template <class Buffers>
    static void write(const std::shared_ptr<State>& state, const Buffers& buffers, Completion completion) {
        if (state->error) return complete(state, std::move(completion), state->error, 0);
        const std::size_t size = boost::asio::buffer_size(buffers);
        // A text, binary or continuation opcode; anything else (a close, a ping or pong, the upgrade's HTTP
        // answer) is sent whole before it completes.
        const std::uint8_t first = firstByte(buffers);
        const bool data = (first & 0x0f) < 0x08;
        if (data && state->closing) {
            return complete(state, std::move(completion), boost::beast::websocket::error::closed, 0);
        }
        // A close frame is final and never fragmented (the upgrade's answer, an "H", has no final bit).
        if (first == 0x88) state->closing = true;
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            boost::asio::const_buffer buffer(*it);
            const auto* bytes = static_cast<const char*>(buffer.data());
            state->waiting.insert(state->waiting.end(), bytes, bytes + buffer.size());
        }
        state->appended += size;
        if (data && state->buffered() < state->limit) {
            complete(state, std::move(completion), {}, size);
        } else {
            state->held.push_back({std::move(completion), size, state->appended, !data});
        }
        send(state);
    }

    static void release(const std::shared_ptr<State>& state) {
        std::vector<typename State::Held> waiting;
        for (auto& held : state->held) {
            const bool done = state->error || (held.waitsForAll ? state->sent >= held.end : state->buffered() < state->limit);
            if (!done) {
                waiting.push_back(std::move(held));
                continue;
            }
            complete(state, std::move(held.completion), state->error, state->error ? 0 : held.size);
        }
        state->held = std::move(waiting);
    }

    static void send(const std::shared_ptr<State>& state) {
        if (state->isSending || state->waiting.empty() || state->error || !state->next) return;
        state->isSending = true;
        state->sending.clear();
        std::swap(state->sending, state->waiting);
        boost::asio::async_write(*state->next, boost::asio::buffer(state->sending),
                                 [state](boost::beast::error_code error, std::size_t sent) {
                                     state->isSending = false;
                                     state->sent += sent;
                                     state->sending.clear();
                                     // A large answer leaves no buffer of its size behind on an idle socket.
                                     if (state->sending.capacity() > state->limit) state->sending.shrink_to_fit();
                                     if (!state->next) return;
                                     if (error) {
                                         state->error = error;
                                         state->waiting.clear();
                                     }
                                     release(state);
                                     send(state);
                                 });
    }

    Next next_;
    std::shared_ptr<State> state_;
};

// Appends one unmasked, unfragmented text frame (as a server sends them) to `bytes`.
inline void appendTextFrame(std::string& bytes, std::string_view payload) {
    bytes.push_back(static_cast<char>(0x81));  // the final frame of a text message
    const std::uint64_t size = payload.size();
    if (size < 126) {
        bytes.push_back(static_cast<char>(size));
    } else if (size <= 0xffff) {
        bytes.push_back(static_cast<char>(126));
        for (int shift = 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((size >> shift) & 0xff));
    } else {
        bytes.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((size >> shift) & 0xff));
    }
    bytes.append(payload);
}

// The closing handshake ends the connection below once the close frame has left (see above).
template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, GatheredWrites<Next>& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace quoril::Server
