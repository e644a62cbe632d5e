#include "CombineExtensions/InputStream.hpp"

#include "Platform/Foundation/ByteStream.hpp"
#include "Synchronized/RecursiveLock.hpp"

#include <stdexcept>

namespace quoril::CombineExtensions {

namespace {

using Downstream = std::shared_ptr<Subscriber<Data, std::exception_ptr>>;

// Reads on the thread whose request raised the demand from none, one locked step per chunk, and delivers
// each chunk inside that step. A request made while a loop runs (from inside the subscriber's receive,
// or from another thread) only adds demand for the running loop, so the stack stays flat however many
// chunks go out.
class InputStreamSubscription final : public Subscription {
public:
    // Without a source, openError is why the file could not be opened; it is reported at the first request.
    InputStreamSubscription(std::unique_ptr<ByteSource> source, std::exception_ptr openError,
                            std::size_t maxChunkLength, Downstream subscriber)
        : maxChunkLength_(maxChunkLength), subscriber_(std::move(subscriber)) {
        if (source) {
            state_ = std::move(source);
        } else {
            state_ = std::move(openError);
        }
    }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        const bool startLoop = lock_.locked([&] {
            demand_ += demand;
            if (looping_) return false;
            looping_ = true;
            return true;
        });
        if (startLoop) readLoop();
    }

    void cancel() override {
        lock_.locked([&] { subscriber_ = nullptr; });
        lock_.locked([&] { finish(nullptr); });
    }

private:
    struct Finished {};
    enum class PublishResult { error, doNotCallPublish, callPublish, finished };

    void readLoop() {
        // A subscriber or an allocation that throws ends this loop through the exception; the flag must be
        // cleared all the same, or no later request could start a loop again.
        struct LoopGuard {
            InputStreamSubscription& subscription;
            bool ended = false;
            ~LoopGuard() {
                if (!ended) subscription.lock_.locked([this] { subscription.looping_ = false; });
            }
        } guard{*this};
        for (;;) {
            const bool more = lock_.locked([&] {
                std::exception_ptr error;
                switch (step(error)) {
                    case PublishResult::callPublish: return true;
                    case PublishResult::error: finish(error); break;
                    case PublishResult::finished: finish(nullptr); break;
                    case PublishResult::doNotCallPublish: break;
                }
                // Cleared in this locked step, so a request that comes after it starts a new loop.
                looping_ = false;
                guard.ended = true;
                return false;
            });
            if (!more) return;
        }
    }

    // Runs under the lock.
    PublishResult step(std::exception_ptr& error) {
        if (demand_.isNone() || !subscriber_) return PublishResult::doNotCallPublish;
        if (auto* failure = std::get_if<std::exception_ptr>(&state_)) {
            error = *failure;
            return PublishResult::error;
        }
        auto* source = std::get_if<std::unique_ptr<ByteSource>>(&state_);
        if (!source) return PublishResult::doNotCallPublish;
        Data buffer(maxChunkLength_);
        std::size_t count = 0;
        try {
            count = (*source)->read(buffer);
        } catch (...) {
            error = std::current_exception();
            return PublishResult::error;
        }
        demand_.consumeOne();
        if (count == 0) return PublishResult::finished;
        if (count < buffer.size()) buffer = Data(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
        // Held for the call: a cancel from inside receive must not destroy the subscriber under it.
        const auto subscriber = subscriber_;
        demand_ += subscriber->receive(std::move(buffer));
        return PublishResult::callPublish;
    }

    // Runs under the lock: closes the stream and tells the subscriber, if one is left.
    void finish(std::exception_ptr error) {
        if (error) {
            state_ = error;
        } else {
            state_ = Finished{};
        }
        const auto subscriber = std::move(subscriber_);
        subscriber_ = nullptr;
        if (!subscriber) return;
        subscriber->receiveCompletion(error ? Completion<std::exception_ptr>::failure(error)
                                            : Completion<std::exception_ptr>::finished());
    }

    RecursiveLock lock_;
    std::variant<std::unique_ptr<ByteSource>, std::exception_ptr, Finished> state_;
    const std::size_t maxChunkLength_;
    Downstream subscriber_;
    Demand demand_ = Demand::none();
    bool looping_ = false;
};

std::size_t checkedChunkSize(std::int64_t maxChunkSize) {
    if (maxChunkSize < 1) throw std::invalid_argument("maxChunkSize must be at least 1");
    return static_cast<std::size_t>(maxChunkSize);
}

}  // namespace

namespace Publishers {

InputStream::InputStream(Data data, std::int64_t maxChunkSize)
    : InputStream(std::make_shared<const Data>(std::move(data)), maxChunkSize) {}

InputStream::InputStream(std::shared_ptr<const Data> data, std::int64_t maxChunkSize)
    : streamType_(std::move(data)), maxChunkSize_(checkedChunkSize(maxChunkSize)) {}

InputStream::InputStream(std::filesystem::path url, std::int64_t maxChunkSize)
    : streamType_(std::move(url)), maxChunkSize_(checkedChunkSize(maxChunkSize)) {}

void InputStream::receive(Downstream subscriber) {
    std::unique_ptr<ByteSource> source;
    std::exception_ptr openError;
    if (const auto* data = std::get_if<std::shared_ptr<const Data>>(&streamType_)) {
        source = ByteSource::data(*data);
    } else {
        try {
            source = ByteSource::file(std::get<std::filesystem::path>(streamType_));
        } catch (...) {
            openError = std::current_exception();
        }
    }
    auto subscription =
        std::make_shared<InputStreamSubscription>(std::move(source), std::move(openError), maxChunkSize_, subscriber);
    subscriber->receiveSubscription(std::move(subscription));
}

}  // namespace Publishers

Publishers::InputStream publisher(Data data, std::int64_t maxChunkSize) {
    return Publishers::InputStream(std::move(data), maxChunkSize);
}

Publishers::InputStream publisher(std::shared_ptr<const Data> data, std::int64_t maxChunkSize) {
    return Publishers::InputStream(std::move(data), maxChunkSize);
}

Publishers::InputStream publisher(std::filesystem::path url, std::int64_t maxChunkSize) {
    return Publishers::InputStream(std::move(url), maxChunkSize);
}

}  // namespace quoril::CombineExtensions
