#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Encryption/StreamDecrypter.hpp"
#include "Encryption/StreamEncrypter.hpp"
#include "EncryptionTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <filesystem>
#include <fstream>

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using Tag = Chunk::Tag;
using namespace quoril::testing;

// Records what arrives; asks for unlimited demand unless told otherwise.
class Recorder final : public Subscriber<Chunk, std::exception_ptr> {
public:
    explicit Recorder(bool unlimited = true) : unlimited_(unlimited) {}
    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        subscription_ = subscription;
        if (unlimited_) subscription->request(Demand::unlimited());
    }
    Demand receive(Chunk chunk) override {
        chunks.push_back(std::move(chunk));
        return Demand::none();
    }
    void receiveCompletion(Completion<std::exception_ptr> completion) override {
        completions.push_back(std::move(completion));
    }
    std::optional<EncryptionError> failure() const {
        if (completions.empty() || completions[0].isFinished()) return std::nullopt;
        try {
            std::rethrow_exception(*completions[0].error);
        } catch (const EncryptionError& error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }
    bool finished() const { return completions.size() == 1 && completions[0].isFinished(); }

    std::vector<Chunk> chunks;
    std::vector<Completion<std::exception_ptr>> completions;
    std::shared_ptr<Subscription> subscription_;

private:
    bool unlimited_;
};

// Counts what is asked of an upstream subject.
class CountingSubscription final : public Subscription {
public:
    void request(Demand demand) override { requests.push_back(demand); }
    void cancel() override { ++cancels; }
    std::vector<Demand> requests;
    int cancels = 0;
};

// An upstream driven by hand: the test sends into the subscriber it was given.
class Upstream final : public Publisher<Chunk, std::exception_ptr> {
public:
    void receive(std::shared_ptr<Subscriber<Chunk, std::exception_ptr>> subscriber) override {
        this->subscriber = subscriber;
        subscriber->receiveSubscription(subscription);
    }
    std::shared_ptr<Subscriber<Chunk, std::exception_ptr>> subscriber;
    std::shared_ptr<CountingSubscription> subscription = std::make_shared<CountingSubscription>();
};

ByteString pattern(std::size_t size) {
    ByteString bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

TEST(StreamEncrypter, CutsSourcesByThePublisherRule) {
    struct Case {
        std::size_t size;
        std::int64_t chunkCount;
        std::vector<std::pair<std::size_t, Tag>> chunks;
    };
    // Maximum chunk size 64: slices of 47 bytes.
    const Case cases[] = {
        {0, 1, {}},
        {10, 1, {{27, Tag::final}}},
        {47, 1, {{64, Tag::final}}},
        {48, 2, {{64, Tag::message}, {18, Tag::final}}},
        {94, 2, {{64, Tag::message}, {64, Tag::final}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto encrypter = StreamEncrypter::make(pattern(c.size), 64);
        EXPECT_EQ(encrypter->chunkCount(), c.chunkCount);
        EXPECT_EQ(encrypter->fileSize(), static_cast<std::int64_t>(c.size));
        EXPECT_EQ(encrypter->maxInputChunkSize(), 47);
        auto recorder = std::make_shared<Recorder>();
        encrypter->receive(recorder);
        auto connection = encrypter->connect();
        ASSERT_EQ(recorder->chunks.size(), c.chunks.size());
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(recorder->chunks[i].data.size(), c.chunks[i].first);
            EXPECT_EQ(recorder->chunks[i].tag, c.chunks[i].second);
        }
        EXPECT_TRUE(recorder->finished());

        // Back through the decrypting operator, slice by slice.
        auto source = PassthroughSubject<Chunk>::make();
        auto plain = std::make_shared<Recorder>();
        (source | decrypt(encrypter->key(), encrypter->header(), 64)).subscribe(plain);
        for (const auto& chunk : recorder->chunks) source->send(chunk);
        source->send(Completion<std::exception_ptr>::finished());
        ByteString joined;
        for (std::size_t i = 0; i < plain->chunks.size(); ++i) {
            EXPECT_EQ(plain->chunks[i].tag, recorder->chunks[i].tag);
            joined.insert(joined.end(), plain->chunks[i].data.begin(), plain->chunks[i].data.end());
        }
        EXPECT_EQ(joined, pattern(c.size));
        EXPECT_TRUE(plain->finished());
    }
}

TEST(StreamEncrypter, RefusesChunksOutOfPlaceOrTooLong) {
    const auto failureOf = [](std::vector<Chunk> chunks) {
        auto encrypter = StreamEncrypter::make(pattern(94), 64);  // two chunks
        auto recorder = std::make_shared<Recorder>();
        encrypter->receive(recorder);
        for (auto& chunk : chunks) encrypter->send(std::move(chunk));
        return std::make_pair(recorder->failure(), recorder->chunks.size());
    };
    const Chunk full{pattern(47), Tag::message}, last{pattern(47), Tag::final};
    EXPECT_EQ(failureOf({full, full}),
              std::make_pair(std::optional(EncryptionError::invalidTagForChunkAtIndex(1)), std::size_t{1}));
    EXPECT_EQ(failureOf({full, last, last}),
              std::make_pair(std::optional(EncryptionError::chunksExceedChunkCount(2, 2)), std::size_t{2}));
    EXPECT_EQ(
        failureOf({{pattern(48), Tag::message}}),
        std::make_pair(std::optional(EncryptionError(EncryptionErrorCase::messageExceedsMaxSize)), std::size_t{0}));

    // A failed stream stays failed for subscribers that come later; a released one refuses every chunk.
    auto encrypter = StreamEncrypter::make(pattern(94), 64);
    encrypter->send(Chunk{pattern(48), Tag::message});
    auto late = std::make_shared<Recorder>();
    encrypter->receive(late);
    EXPECT_EQ(late->failure(), EncryptionError(EncryptionErrorCase::messageExceedsMaxSize));

    auto released = StreamEncrypter::make(pattern(94), 64);
    auto recorder = std::make_shared<Recorder>();
    released->receive(recorder);
    released->send(Completion<std::exception_ptr>::finished());
    released->send(full);
    EXPECT_TRUE(recorder->finished());
    EXPECT_TRUE(recorder->chunks.empty());
}

TEST(StreamEncrypter, EncryptsAFileOfTheGivenSize) {
    TemporaryDirectory directory;
    const auto path = directory.path() / "content.bin";
    const auto content = pattern(100);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());
    auto encrypter = StreamEncrypter::make(path, 100, 64);
    auto recorder = std::make_shared<Recorder>();
    encrypter->receive(recorder);
    auto connection = encrypter->connect();
    ASSERT_EQ(recorder->chunks.size(), 3u);
    EXPECT_EQ(recorder->chunks[2].tag, Tag::final);
    EXPECT_TRUE(recorder->finished());
    EXPECT_EQ(encrypter->encryptedFileSize(), 100 + 3 * 17);

    // A size whose cipher size does not fit in 64 bits is refused, not wrapped round.
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t size : {largest, largest - 17, std::int64_t{-1}}) {
        EXPECT_EQ(thrownError([&] { StreamEncrypter::make(path, size, 64); }),
                  EncryptionError(EncryptionErrorCase::invalidArguments))
            << size;
    }
    const std::int64_t half = largest / 2;
    EXPECT_EQ(StreamEncrypter::make(path, half, 64)->encryptedFileSize(), half + 17 * (half / 47 + 1));
}

TEST(StreamDecrypter, GivesEveryEarlySubscriberThePlaintextAndFailsALateOne) {
    // Chunks of the asynchronous encrypter: both faces share the format.
    auto encrypter = AsyncStreamEncrypter::make(pattern(100), 64);
    std::vector<Chunk> chunks;
    while (auto chunk = MainLoop::runUntilComplete(encrypter->next())) chunks.push_back(std::move(*chunk));
    ASSERT_EQ(chunks.size(), 3u);

    auto decrypter = StreamDecrypter::make(encrypter->key(), encrypter->header(), 64);
    auto first = std::make_shared<Recorder>(), second = std::make_shared<Recorder>(),
         late = std::make_shared<Recorder>();
    decrypter->receive(first);
    decrypter->receive(second);
    decrypter->send(chunks[0]);
    decrypter->receive(late);
    decrypter->send(chunks[1]);
    decrypter->send(chunks[2]);
    for (const auto& recorder : {first, second}) {
        ByteString joined;
        for (const auto& chunk : recorder->chunks) joined.insert(joined.end(), chunk.data.begin(), chunk.data.end());
        EXPECT_EQ(joined, pattern(100));
    }
    EXPECT_TRUE(late->chunks.empty());
    EXPECT_EQ(late->failure(), EncryptionError(EncryptionErrorCase::couldNotDecryptMessage));
    // Subscribers and their subscriptions hold each other until the stream ends or is cancelled.
    first->subscription_->cancel();
    second->subscription_->cancel();
}

TEST(DecryptOperator, FailsCancelsUpstreamAndDropsLaterChunks) {
    auto encrypter = AsyncStreamEncrypter::make(pattern(100), 64);
    const auto chunk = *MainLoop::runUntilComplete(encrypter->next());
    struct Case {
        Chunk chunk;
        EncryptionErrorCase expected;
    };
    const Case cases[] = {
        {{chunk.data, Tag::final}, EncryptionErrorCase::invalidStreamTag},
        {{ByteString(82), Tag::message}, EncryptionErrorCase::cipherExceedsMaxSize},
    };
    for (const auto& c : cases) {
        auto upstream = std::make_shared<Upstream>();
        auto recorder = std::make_shared<Recorder>();
        (AnyPublisher<Chunk, std::exception_ptr>(upstream) | decrypt(encrypter->key(), encrypter->header(), 64))
            .subscribe(recorder);
        EXPECT_TRUE(upstream->subscriber->receive(c.chunk).isNone());
        EXPECT_EQ(upstream->subscription->cancels, 1);
        upstream->subscriber->receive(chunk);
        upstream->subscriber->receiveCompletion(Completion<std::exception_ptr>::finished());
        EXPECT_EQ(recorder->failure(), EncryptionError(c.expected));
        EXPECT_TRUE(recorder->chunks.empty());
        EXPECT_EQ(recorder->completions.size(), 1u);
    }
}

TEST(DecryptOperator, FailsSubscribersOfAWorkingSetThatCannotBeSetUp) {
    const std::pair<std::function<DecryptOperator()>, EncryptionErrorCase> cases[] = {
        {[] { return decrypt(ByteString(31), ByteString(24), 64); }, EncryptionErrorCase::incorrectKeySize},
        {[] { return decrypt(ByteString(32), ByteString(23), 64); }, EncryptionErrorCase::invalidArguments},
        {[] { return decrypt(ByteString(32), ByteString(24), 17); }, EncryptionErrorCase::couldNotDecryptStream},
    };
    for (const auto& [makeOperator, expected] : cases) {
        auto source = PassthroughSubject<Chunk>::make();
        auto recorder = std::make_shared<Recorder>();
        (source | makeOperator()).subscribe(recorder);
        EXPECT_EQ(recorder->failure(), EncryptionError(expected));
    }
}

// A chain of a manual upstream, the operator and a subscriber that sets its own demand.
TEST(DecryptOperator, PassesDemandButNotAZeroRequestUpstream) {
    auto upstream = std::make_shared<Upstream>();
    auto recorder = std::make_shared<Recorder>(false);
    (AnyPublisher<Chunk, std::exception_ptr>(upstream) | decrypt(ByteString(32, 1), ByteString(24, 2), 64))
        .subscribe(recorder);
    recorder->subscription_->request(Demand::none());
    recorder->subscription_->request(Demand::max(3));
    EXPECT_EQ(upstream->subscription->requests, (std::vector<Demand>{Demand::max(3)}));
    recorder->subscription_->cancel();
    EXPECT_EQ(upstream->subscription->cancels, 1);
}

}  // namespace
}  // namespace quoril::Encryption
