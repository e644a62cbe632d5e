#include "CombineExtensions/OutputStream.hpp"

#include "Platform/Foundation/ByteStream.hpp"
#include "Synchronized/RecursiveLock.hpp"

#include <optional>
#include <utility>

namespace quoril::CombineExtensions {

StreamError::StreamError(Case errorCase)
    : Error("StreamError", static_cast<std::int64_t>(errorCase), "noSpaceAvailable"), errorCase_(errorCase) {}

namespace {

using Downstream = std::shared_ptr<Subscriber<std::int64_t, std::exception_ptr>>;

// At once the upstream's subscriber and the downstream's subscription. The lock guards only the state;
// the sink is written, and every call out is made, after leaving it. The sink is shared with a running
// write, so a cancel from another thread closes it only once that write has returned.
class OutputStreamSubscription final : public Subscriber<Data, std::exception_ptr>,
                                       public Subscription,
                                       public std::enable_shared_from_this<OutputStreamSubscription> {
public:
    // The sink is opened before the upstream is subscribed: null when the file could not be opened (with
    // its error) or the memory block has no room at all.
    OutputStreamSubscription(std::shared_ptr<ByteSink> sink, std::exception_ptr openError, Downstream downstream)
        : state_(AwaitingSubscription{std::move(sink), std::move(openError), std::move(downstream)}) {}
    ~OutputStreamSubscription() override { cancel(); }

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        auto awaiting = lock_.locked([&]() -> std::optional<AwaitingSubscription> {
            auto* state = std::get_if<AwaitingSubscription>(&state_);
            if (!state) return std::nullopt;
            auto taken = std::move(*state);
            if (taken.sink) {
                state_ = Streaming{taken.sink, subscription, taken.downstream};
            } else {
                state_ = Ended{};
            }
            return taken;
        });
        if (!awaiting) {
            subscription->cancel();
            return;
        }
        if (awaiting->sink) {
            awaiting->downstream->receiveSubscription(shared_from_this());
            return;
        }
        auto error = awaiting->openError;
        if (!error) error = std::make_exception_ptr(StreamError(StreamError::Case::noSpaceAvailable));
        subscription->cancel();
        awaiting->downstream->receiveSubscription(emptySubscription());
        awaiting->downstream->receiveCompletion(Completion<std::exception_ptr>::failure(error));
    }

    Demand receive(Data chunk) override {
        auto sink = lock_.locked([&]() -> std::shared_ptr<ByteSink> {
            auto* state = std::get_if<Streaming>(&state_);
            return state ? state->sink : nullptr;
        });
        if (!sink) return Demand::none();
        std::size_t written = 0;
        try {
            // A short write is followed by the rest; a sink that takes nothing more ends the loop.
            while (written < chunk.size()) {
                const auto count = sink->write(std::span<const std::uint8_t>(chunk).subspan(written));
                if (count == 0) break;
                written += count;
            }
        } catch (...) {
            finish(std::current_exception());
            return Demand::none();
        }
        sink = nullptr;
        if (written < chunk.size()) {
            finish(std::make_exception_ptr(StreamError(StreamError::Case::noSpaceAvailable)));
            return Demand::none();
        }
        // Looked up again: a cancel during the write ends delivery.
        auto downstream = lock_.locked([&]() -> Downstream {
            auto* state = std::get_if<Streaming>(&state_);
            return state ? state->downstream : nullptr;
        });
        if (!downstream) return Demand::none();
        return downstream->receive(static_cast<std::int64_t>(written));
    }

    void receiveCompletion(Completion<std::exception_ptr> completion) override {
        finish(completion.isFinished() ? nullptr : *completion.error);
    }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        auto upstream = lock_.locked([&]() -> std::shared_ptr<Subscription> {
            auto* state = std::get_if<Streaming>(&state_);
            return state ? state->upstream : nullptr;
        });
        if (upstream) upstream->request(demand);
    }

    void cancel() override {
        auto state = lock_.locked([&] { return std::exchange(state_, Ended{}); });
        if (auto* streaming = std::get_if<Streaming>(&state)) {
            streaming->downstream = nullptr;
            streaming->upstream->cancel();
        }
    }

private:
    struct AwaitingSubscription {
        std::shared_ptr<ByteSink> sink;
        std::exception_ptr openError;
        Downstream downstream;
    };
    struct Streaming {
        std::shared_ptr<ByteSink> sink;
        std::shared_ptr<Subscription> upstream;
        Downstream downstream;
    };
    struct Ended {};

    void finish(std::exception_ptr error) {
        auto state = lock_.locked([&] { return std::exchange(state_, Ended{}); });
        Downstream downstream;
        if (auto* streaming = std::get_if<Streaming>(&state)) {
            streaming->sink = nullptr;
            streaming->upstream->cancel();
            downstream = std::move(streaming->downstream);
        }
        if (!downstream) return;
        downstream->receiveCompletion(error ? Completion<std::exception_ptr>::failure(error)
                                            : Completion<std::exception_ptr>::finished());
    }

    RecursiveLock lock_;
    std::variant<AwaitingSubscription, Streaming, Ended> state_;
};

}  // namespace

namespace Publishers {

void OutputStream::receive(Downstream subscriber) {
    std::shared_ptr<ByteSink> sink;
    std::exception_ptr openError;
    if (const auto* buffer = std::get_if<Buffer>(&streamType_)) {
        if (!buffer->memory.empty()) sink = ByteSink::buffer(buffer->memory);
    } else {
        try {
            const auto& file = std::get<File>(streamType_);
            sink = ByteSink::file(file.url, file.append);
        } catch (...) {
            openError = std::current_exception();
        }
    }
    upstream_.subscribe(
        std::make_shared<OutputStreamSubscription>(std::move(sink), std::move(openError), std::move(subscriber)));
}

}  // namespace Publishers

}  // namespace quoril::CombineExtensions
