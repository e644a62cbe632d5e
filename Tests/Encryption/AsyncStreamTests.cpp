#include "AsyncExtensions/MainTasks.hpp"
#include "Encryption/AsyncStreamDecrypter.hpp"
#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Encryption/StreamQueues.hpp"
#include "EncryptionTestSupport.hpp"
#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <sodium.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using Tag = Chunk::Tag;
using namespace quoril::testing;

ByteString pattern(std::size_t size) {
    ByteString bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

Task<std::vector<Chunk>> allChunks(std::shared_ptr<AsyncStreamEncrypter> encrypter) {
    std::vector<Chunk> chunks;
    while (true) {
        auto chunk = co_await encrypter->next();
        if (!chunk) break;
        chunks.push_back(std::move(*chunk));
    }
    co_return chunks;
}

Task<std::vector<Chunk>> decryptAll(std::shared_ptr<AsyncStreamDecrypter> decrypter, std::vector<Chunk> chunks) {
    std::vector<Chunk> plain;
    for (auto& chunk : chunks) {
        auto result = co_await decrypter->decrypt(std::move(chunk));
        plain.push_back(std::move(result));
    }
    co_return plain;
}

template <typename T>
T run(Task<T> task) {
    return MainLoop::runUntilComplete(std::move(task));
}

Chunk decryptOne(const std::shared_ptr<AsyncStreamDecrypter>& decrypter, Chunk chunk) {
    return run(decrypter->decrypt(std::move(chunk)));
}

struct ChunkingCase {
    std::int64_t maxChunkSize;
    std::size_t size;
    std::int64_t chunkCount;
    std::vector<std::pair<std::size_t, Tag>> chunks;  // cipher size and tag of each chunk
};

// The worked sizes of the format: slices of maxChunkSize - 17 bytes, the short one final, and no final chunk
// for a source of a whole number of full slices.
TEST(AsyncStreamEncrypter, CutsSourcesIntoTheWorkedChunkSizes) {
    constexpr std::int64_t mib4 = 4'194'304;
    const ChunkingCase cases[] = {
        {64, 0, 0, {}},
        {64, 10, 1, {{27, Tag::final}}},
        {64, 47, 1, {{64, Tag::message}}},
        {64, 48, 2, {{64, Tag::message}, {18, Tag::final}}},
        {64, 94, 2, {{64, Tag::message}, {64, Tag::message}}},
        {64, 100, 3, {{64, Tag::message}, {64, Tag::message}, {23, Tag::final}}},
        {18, 3, 3, {{18, Tag::message}, {18, Tag::message}, {18, Tag::message}}},
        {mib4, 10, 1, {{27, Tag::final}}},
        {mib4, 4'194'287, 1, {{4'194'304, Tag::message}}},
        {mib4, 4'194'288, 2, {{4'194'304, Tag::message}, {18, Tag::final}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxChunkSize) + " / " + std::to_string(c.size));
        const auto source = pattern(c.size);
        auto encrypter = AsyncStreamEncrypter::make(source, c.maxChunkSize);
        EXPECT_EQ(encrypter->chunkCount(), c.chunkCount);
        EXPECT_EQ(encrypter->key().size(), 32u);
        EXPECT_EQ(encrypter->header().size(), 24u);
        auto chunks = run(allChunks(encrypter));
        ASSERT_EQ(chunks.size(), c.chunks.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].data.size(), c.chunks[i].first) << i;
            EXPECT_EQ(chunks[i].tag, c.chunks[i].second) << i;
        }
        EXPECT_EQ(run(encrypter->next()), std::nullopt);  // closed, any number of times

        auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), encrypter->header(), c.maxChunkSize);
        const auto plain = run(decryptAll(decrypter, chunks));
        ByteString joined;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].tag, chunks[i].tag);
            joined.insert(joined.end(), plain[i].data.begin(), plain[i].data.end());
        }
        EXPECT_EQ(joined, source);
    }
}

TEST(AsyncStreamDecrypter, DecryptsARunMadeByAnotherImplementationAndClosesAfterItsFinalChunk) {
    const auto& fixture = fixtures()["secretStream"];
    auto decrypter = AsyncStreamDecrypter::make(fixtureBytes(fixture["key"]), fixtureBytes(fixture["header"]), 64);
    for (const auto& chunk : fixture["chunks"]) {
        const auto tag = *tagFromRawValue(chunk["tag"].get<int>());
        EXPECT_EQ(decryptOne(decrypter, {fixtureBytes(chunk["cipher"]), tag}),
                  (Chunk{fixtureBytes(chunk["plain"]), tag}));
    }
    // A chunk after the final one is refused, and leaves the decrypter closed.
    const auto first = fixtureBytes(fixture["chunks"][0]["cipher"]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(thrownError([&] {
                      decryptOne(decrypter, {first, Tag::message});
                  }),
                  EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated));
    }
}

// Each plaintext is written into the storage of the chunk decrypted before it: chunks that grow, shrink to
// nothing and grow again (as another writer may cut them) still decrypt to exactly their own bytes.
TEST(AsyncStreamDecrypter, DecryptsChunksOfChangingSizes) {
    ByteString key(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    ByteString header(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    crypto_secretstream_xchacha20poly1305_keygen(key.data());
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), key.data());
    auto decrypter = AsyncStreamDecrypter::make(key, header, 64);
    const std::size_t sizes[] = {3, 47, 0, 1, 47, 10};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(i);
        const auto plain = pattern(sizes[i] + i);
        const auto message = ByteString(plain.begin() + static_cast<std::ptrdiff_t>(i), plain.end());
        const bool last = i + 1 == std::size(sizes);
        ByteString cipher(message.size() + crypto_secretstream_xchacha20poly1305_ABYTES);
        crypto_secretstream_xchacha20poly1305_push(
            &state, cipher.data(), nullptr, message.data(), message.size(), nullptr, 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        const auto tag = last ? Tag::final : Tag::message;
        EXPECT_EQ(decryptOne(decrypter, {cipher, tag}), (Chunk{message, tag}));
    }
}

// Each failure leaves the decrypter failed: a later call, even with a sound chunk, throws the same error.
TEST(AsyncStreamDecrypter, FailsForGoodOnOversizedAlteredTruncatedOrReorderedChunks) {
    auto encrypter = AsyncStreamEncrypter::make(pattern(100), 64);
    const auto chunks = run(allChunks(encrypter));
    ASSERT_EQ(chunks.size(), 3u);
    const auto truncated = ByteString(chunks[0].data.begin(), chunks[0].data.end() - 1);
    const std::pair<Chunk, EncryptionErrorCase> cases[] = {
        {{ByteString(65), Tag::message}, EncryptionErrorCase::couldNotDecryptStream},
        {{chunks[0].data, Tag::final}, EncryptionErrorCase::invalidStreamTag},
        {{truncated, Tag::message}, EncryptionErrorCase::couldNotDecryptMessage},
        {chunks[1], EncryptionErrorCase::couldNotDecryptMessage},
        {{{}, Tag::message}, EncryptionErrorCase::couldNotDecryptMessage},
    };
    for (const auto& [chunk, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(expected));
        auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), encrypter->header(), 64);
        EXPECT_EQ(thrownError([&] { decryptOne(decrypter, chunk); }), EncryptionError(expected));
        EXPECT_EQ(thrownError([&] { decryptOne(decrypter, chunks[0]); }), EncryptionError(expected));
    }
}

TEST(AsyncStreams, RefuseWrongKeysHeadersAndChunkSizes) {
    const ByteString key(32), header(24);
    const std::pair<std::function<void()>, EncryptionErrorCase> cases[] = {
        {[&] { AsyncStreamDecrypter::make(ByteString(31), header, 64); }, EncryptionErrorCase::incorrectKeySize},
        {[&] { AsyncStreamDecrypter::make(ByteString(), header, 64); }, EncryptionErrorCase::incorrectKeySize},
        {[&] { AsyncStreamDecrypter::make(key, ByteString(25), 64); }, EncryptionErrorCase::invalidArguments},
        {[&] { AsyncStreamDecrypter::make(key, header, 17); }, EncryptionErrorCase::couldNotDecryptStream},
        {[&] { AsyncStreamDecrypter::make(key, header, 2'147'483'647); }, EncryptionErrorCase::couldNotDecryptStream},
        {[&] { AsyncStreamDecrypter::make(key, header, -1); }, EncryptionErrorCase::couldNotDecryptStream},
        {[&] { AsyncStreamEncrypter::make(ByteString(10), 17); }, EncryptionErrorCase::couldNotEncryptStream},
        {[&] { AsyncStreamEncrypter::make(ByteString(10), 64 * 1024 * 1024 + 1); },
         EncryptionErrorCase::couldNotEncryptStream},
    };
    for (const auto& [call, expected] : cases) {
        EXPECT_EQ(thrownError(call), EncryptionError(expected));
    }
    // A header of the right length but not the stream's own decrypts nothing.
    auto encrypter = AsyncStreamEncrypter::make(pattern(10), 64);
    const auto chunk = run(encrypter->next());
    auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), header, 64);
    EXPECT_EQ(thrownError([&] { decryptOne(decrypter, *chunk); }),
              EncryptionError(EncryptionErrorCase::couldNotDecryptMessage));
}

TEST(AsyncStreamEncrypter, EncryptsAFileSliceBySlice) {
    TemporaryDirectory directory;
    const auto path = directory.path() / "content.bin";
    const auto content = pattern(1000);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());

    auto encrypter = encryptedChunks(path, 400);
    EXPECT_EQ(encrypter->chunkCount(), 3);
    const auto chunks = run(allChunks(encrypter));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].tag, Tag::final);
    auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), encrypter->header(), 400);
    ByteString joined;
    for (const auto& chunk : run(decryptAll(decrypter, chunks)))
        joined.insert(joined.end(), chunk.data.begin(), chunk.data.end());
    EXPECT_EQ(joined, content);
}

TEST(AsyncStreamEncrypter, ReportsFilesItCannotMeasure) {
    TemporaryDirectory directory;
    try {
        encryptedChunks(directory.path() / "missing", 64);
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error.code(), 260);
    }
    try {
        encryptedChunks(directory.path(), 64);
        ADD_FAILURE() << "a directory was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), "NSURLErrorDomain");
        EXPECT_EQ(error.code(), -1008);
    }
}

// Runs in a child process without the right to read the file: the file can be measured but not opened.
int encryptUnreadableFile(const std::filesystem::path& path) {
    // As root, reading needs the capabilities that override file permissions: drop them.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct capabilities[2]{};
    if (::syscall(SYS_capget, &header, capabilities) != 0) return 2;
    capabilities[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header, capabilities) != 0) return 2;
    try {
        encryptedChunks(path, 64);
    } catch (const AsyncStreamEncrypter::Error& error) {
        return error == AsyncStreamEncrypter::Error::unableToReadDataAtURL(path) ? 0 : 3;
    } catch (...) {
        return 4;
    }
    return 1;
}

TEST(AsyncStreamEncrypter, ReportsAFileItCannotOpen) {
    TemporaryDirectory directory;
    const auto path = directory.path() / "content.bin";
    std::ofstream(path) << "content";
    std::filesystem::permissions(path, std::filesystem::perms::none);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::_Exit(encryptUnreadableFile(path)), ::testing::ExitedWithCode(0), "");
}

// Calls next() once the task that makes it has been cancelled.
Task<std::optional<Chunk>> nextWhenCancelled(std::shared_ptr<AsyncStreamEncrypter> encrypter) {
    while (!TaskBase::isCancelled()) co_await TaskBase::yield();
    auto chunk = co_await encrypter->next();
    co_return chunk;
}

Task<Chunk> decryptWhenCancelled(std::shared_ptr<AsyncStreamDecrypter> decrypter, Chunk chunk) {
    while (!TaskBase::isCancelled()) co_await TaskBase::yield();
    auto plain = co_await decrypter->decrypt(std::move(chunk));
    co_return plain;
}

template <typename T>
Task<T> cancelledCall(TaskHandle<T> handle) {
    handle.cancel();
    auto value = co_await handle.value();
    co_return value;
}

template <typename T>
bool throwsCancellation(Task<T> task) {
    try {
        run(std::move(task));
    } catch (...) {
        return isCancellation(std::current_exception());
    }
    return false;
}

TEST(AsyncStreams, ACallFromACancelledTaskFailsAndEndsAnOpenStream) {
    auto open = AsyncStreamEncrypter::make(pattern(100), 64);
    EXPECT_TRUE(throwsCancellation(cancelledCall(startTask(nextWhenCancelled, open))));
    EXPECT_TRUE(throwsCancellation(open->next()));  // failed for good

    auto closed = AsyncStreamEncrypter::make(ByteString(), 64);
    EXPECT_EQ(run(closed->next()), std::nullopt);
    EXPECT_TRUE(throwsCancellation(cancelledCall(startTask(nextWhenCancelled, closed))));
    EXPECT_EQ(run(closed->next()), std::nullopt);  // still closed

    auto source = AsyncStreamEncrypter::make(pattern(10), 64);
    const auto chunk = *run(source->next());
    auto decrypter = AsyncStreamDecrypter::make(source->key(), source->header(), 64);
    EXPECT_TRUE(throwsCancellation(cancelledCall(startTask(decryptWhenCancelled, decrypter, chunk))));
    EXPECT_TRUE(throwsCancellation(decrypter->decrypt(chunk)));

    // A stream that failed before keeps its error, and a cancelled call still throws the cancellation.
    auto failed = AsyncStreamDecrypter::make(source->key(), source->header(), 64);
    EXPECT_EQ(thrownError([&] {
                  decryptOne(failed, {chunk.data, Tag::message});
              }),
              EncryptionError(EncryptionErrorCase::invalidStreamTag));
    EXPECT_TRUE(throwsCancellation(cancelledCall(startTask(decryptWhenCancelled, failed, chunk))));
    EXPECT_EQ(thrownError([&] { decryptOne(failed, chunk); }), EncryptionError(EncryptionErrorCase::invalidStreamTag));
}

// Holds a serial queue busy until released, as the chunks of other streams would.
class QueueBlocker {
public:
    explicit QueueBlocker(const std::shared_ptr<Executor>& queue) {
        queue->post([this] {
            std::unique_lock lock(mutex_);
            busy_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return busy_; });
    }
    ~QueueBlocker() { release(); }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool released_ = false;
};

Task<std::optional<Chunk>> nextOf(std::shared_ptr<AsyncStreamEncrypter> encrypter) {
    auto chunk = co_await encrypter->next();
    co_return chunk;
}

Task<Chunk> decryptOf(std::shared_ptr<AsyncStreamDecrypter> decrypter, Chunk chunk) {
    auto plain = co_await decrypter->decrypt(std::move(chunk));
    co_return plain;
}

// The call is made, then waits on the shared queue; its task is cancelled before the queue reaches it.
template <typename T>
bool cancelledWhileQueued(const std::shared_ptr<Executor>& queue, const std::function<TaskHandle<T>()>& call) {
    QueueBlocker blocker(queue);
    auto handle = call();
    MainLoop::drain();  // the task runs up to the queued call
    handle.cancel();
    blocker.release();
    return throwsCancellation(valueOf(handle));
}

TEST(AsyncStreams, ACancellationThatComesWhileTheCallIsQueuedFailsIt) {
    auto encrypter = AsyncStreamEncrypter::make(pattern(100), 64);
    EXPECT_TRUE(cancelledWhileQueued<std::optional<Chunk>>(detail::streamEncrypterQueue(),
                                                           [&] { return startOnMain(nextOf, encrypter); }));
    EXPECT_TRUE(throwsCancellation(encrypter->next()));  // failed for good

    auto source = AsyncStreamEncrypter::make(pattern(10), 64);
    const auto chunk = *run(source->next());
    auto decrypter = AsyncStreamDecrypter::make(source->key(), source->header(), 64);
    EXPECT_TRUE(cancelledWhileQueued<Chunk>(detail::streamDecrypterQueue(),
                                            [&] { return startOnMain(decryptOf, decrypter, chunk); }));
    EXPECT_TRUE(throwsCancellation(decrypter->decrypt(chunk)));
}

// A decrypt call's work holds its whole chunk: on its way to the queue it is moved, never copied.
struct CountedWork {
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    CountedWork() = default;
    CountedWork(const CountedWork& other) : copies(other.copies) { ++*copies; }
    CountedWork(CountedWork&&) = default;
    int operator()(int& object, bool) const { return object; }
};

Task<int> countedCall(std::shared_ptr<int> object, CountedWork work) {
    auto value = co_await detail::queuedCall<int>(detail::streamDecrypterQueue(), std::weak_ptr<int>(object),
                                                  std::move(work));
    co_return value;
}

TEST(AsyncStreams, AQueuedCallNeverCopiesItsWork) {
    CountedWork work;
    auto copies = work.copies;
    EXPECT_EQ(run(countedCall(std::make_shared<int>(7), std::move(work))), 7);
    EXPECT_EQ(*copies, 0);
}

Task<std::vector<Chunk>> everyChunkOf(AnyAsyncSequence<Chunk> sequence) {
    std::vector<Chunk> chunks;
    auto iterator = sequence.makeAsyncIterator();
    while (true) {
        auto chunk = co_await iterator.next();
        if (!chunk) break;
        chunks.push_back(std::move(*chunk));
    }
    co_return chunks;
}

TEST(AsyncStreamEncrypter, IsAnAsyncSequenceThatGoesOnAfterEarlierCalls) {
    const auto plain = pattern(100);
    auto encrypter = AsyncStreamEncrypter::make(plain, 64);
    auto first = run(encrypter->next());
    ASSERT_TRUE(first);
    auto rest = run(everyChunkOf(eraseToAnyAsyncSequence(encrypter->makeAsyncIterator())));
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[1].tag, Tag::final);
    // Once iterated, the sequence is over.
    EXPECT_TRUE(run(everyChunkOf(eraseToAnyAsyncSequence(encrypter->makeAsyncIterator()))).empty());

    rest.insert(rest.begin(), *first);
    auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), encrypter->header(), 64);
    ByteString joined;
    for (auto& chunk : run(decryptAll(decrypter, rest)))
        joined.insert(joined.end(), chunk.data.begin(), chunk.data.end());
    EXPECT_EQ(joined, plain);
}

}  // namespace
}  // namespace quoril::Encryption
