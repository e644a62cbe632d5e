#include "Encryption/StreamDecrypter.hpp"

#include "Encryption/Encryption.hpp"
#include "Encryption/StreamWorkingSet.hpp"
#include "Synchronized/RecursiveLock.hpp"

#include <optional>
#include <variant>

namespace quoril::Encryption {

using Shared::EncryptionErrorCase;

namespace {

using Failure = std::exception_ptr;

// A decrypting working set for one subscription, or the error met setting it up.
std::variant<Shared::StreamTracker, std::exception_ptr> startWorkingSet(const Data& key, const Data& header,
                                                                        std::int64_t maxChunkSize) {
    try {
        initialize();
        detail::requireServableChunkSize(maxChunkSize, EncryptionErrorCase::couldNotDecryptStream);
        return detail::startDecrypting(key, header, maxChunkSize);
    } catch (...) {
        return std::current_exception();
    }
}

// The upstream's subscriber and the downstream's subscription. Its lock guards the fields and covers the
// decryption of a chunk, so that a release from another thread waits for the chunk in hand; the downstream
// and the upstream are called outside it.
class StreamDecrypterSubscription final : public Subscriber<Chunk, Failure>,
                                          public Subscription,
                                          public std::enable_shared_from_this<StreamDecrypterSubscription> {
public:
    StreamDecrypterSubscription(Shared::StreamTracker tracker, std::shared_ptr<Subscriber<Chunk, Failure>> subscriber)
        : tracker_(std::move(tracker)), subscriber_(std::move(subscriber)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        const bool accepted = lock_.locked([&] {
            if (subscription_ || !subscriber_) return false;
            subscription_ = subscription;
            return true;
        });
        if (!accepted) {
            subscription->cancel();
            return;
        }
        std::shared_ptr<Subscriber<Chunk, Failure>> subscriber = lock_.locked([&] { return subscriber_; });
        if (subscriber) subscriber->receiveSubscription(shared_from_this());
    }

    Demand receive(Chunk chunk) override {
        std::shared_ptr<Subscriber<Chunk, Failure>> subscriber;
        std::optional<Chunk> plain;
        std::exception_ptr failure;
        lock_.locked([&] {
            if (!subscription_ || !subscriber_ || !tracker_) return;
            subscriber = subscriber_;
            try {
                plain = Chunk{detail::decryptChunk(*tracker_, chunk.data, chunk.tag), chunk.tag};
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure) {
            finish(Completion<Failure>::failure(failure));
            return Demand::none();
        }
        if (!plain) return Demand::none();
        return subscriber->receive(std::move(*plain));
    }

    void receiveCompletion(Completion<Failure> completion) override { finish(std::move(completion)); }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        auto upstream = lock_.locked([&] { return subscription_; });
        if (upstream) upstream->request(demand);
    }

    void cancel() override {
        std::optional<Shared::StreamTracker> tracker;
        std::shared_ptr<Subscription> upstream;
        lock_.locked([&] {
            tracker = std::exchange(tracker_, std::nullopt);
            upstream = std::move(subscription_);
            subscriber_ = nullptr;
        });
        tracker.reset();
        if (upstream) upstream->cancel();
    }

private:
    void finish(Completion<Failure> completion) {
        std::optional<Shared::StreamTracker> tracker;
        std::shared_ptr<Subscription> upstream;
        std::shared_ptr<Subscriber<Chunk, Failure>> subscriber;
        lock_.locked([&] {
            tracker = std::exchange(tracker_, std::nullopt);
            upstream = std::move(subscription_);
            subscriber = std::move(subscriber_);
        });
        tracker.reset();
        if (upstream) upstream->cancel();
        if (subscriber) subscriber->receiveCompletion(std::move(completion));
    }

    RecursiveLock lock_;
    std::optional<Shared::StreamTracker> tracker_;
    std::shared_ptr<Subscriber<Chunk, Failure>> subscriber_;
    std::shared_ptr<Subscription> subscription_;
};

class StreamDecryptingPublisher final : public Publisher<Chunk, Failure> {
public:
    StreamDecryptingPublisher(AnyPublisher<Chunk, Failure> upstream, Data key, Data header, std::int64_t maxChunkSize)
        : upstream_(std::move(upstream)),
          key_(std::move(key)),
          header_(std::move(header)),
          maxChunkSize_(maxChunkSize),
          first_(startWorkingSet(key_, header_, maxChunkSize_)) {}

    void receive(std::shared_ptr<Subscriber<Chunk, Failure>> subscriber) override {
        // The working set made with the publisher serves its first subscription; later ones get their own.
        auto workingSet = [&] {
            std::lock_guard lock(mutex_);
            if (!first_) return startWorkingSet(key_, header_, maxChunkSize_);
            auto first = std::move(*first_);
            first_.reset();
            return first;
        }();
        if (auto* error = std::get_if<std::exception_ptr>(&workingSet)) {
            subscriber->receiveSubscription(emptySubscription());
            subscriber->receiveCompletion(Completion<Failure>::failure(*error));
            return;
        }
        upstream_.subscribe(std::make_shared<StreamDecrypterSubscription>(
            std::move(std::get<Shared::StreamTracker>(workingSet)), std::move(subscriber)));
    }

private:
    AnyPublisher<Chunk, Failure> upstream_;
    Data key_;
    Data header_;
    std::int64_t maxChunkSize_;
    std::mutex mutex_;
    std::optional<std::variant<Shared::StreamTracker, std::exception_ptr>> first_;
};

}  // namespace

AnyPublisher<Chunk, std::exception_ptr> DecryptOperator::operator()(
    AnyPublisher<Chunk, std::exception_ptr> upstream) const {
    return AnyPublisher<Chunk, std::exception_ptr>(
        std::make_shared<StreamDecryptingPublisher>(std::move(upstream), key, header, maxChunkSize));
}

DecryptOperator decrypt(Data key, Data header, std::int64_t maxChunkSize) {
    return {std::move(key), std::move(header), maxChunkSize};
}

StreamDecrypter::StreamDecrypter(Data key, Data header, std::int64_t maxChunkSize)
    : key_(std::move(key)), header_(std::move(header)), maxChunkSize_(maxChunkSize) {}

std::shared_ptr<StreamDecrypter> StreamDecrypter::make(Data key, Data header, std::int64_t maxChunkSize) {
    return std::shared_ptr<StreamDecrypter>(new StreamDecrypter(std::move(key), std::move(header), maxChunkSize));
}

void StreamDecrypter::receive(std::shared_ptr<Subscriber<Chunk, std::exception_ptr>> subscriber) {
    (subject_ | decrypt(key_, header_, maxChunkSize_)).subscribe(std::move(subscriber));
}

void StreamDecrypter::send(Chunk chunk) {
    subject_->send(std::move(chunk));
}

void StreamDecrypter::send(Completion<std::exception_ptr> completion) {
    subject_->send(std::move(completion));
}

void StreamDecrypter::send(std::shared_ptr<Subscription> subscription) {
    subject_->send(std::move(subscription));
}

}  // namespace quoril::Encryption
