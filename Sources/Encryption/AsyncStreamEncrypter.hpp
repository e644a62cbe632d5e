#pragma once

#include "Encryption/Chunk.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Shared/StreamTracker.hpp"
#include "Synchronized/Locked.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

namespace quoril::Encryption {

namespace detail {
class ChunkSource;
}

// Reads a file or a buffer and hands out its encrypted chunks one at a time, under a fresh key. A chunk is
// tagged final when its slice is shorter than the maximum message size; the run ends at the end of the
// source, so a source of a whole number of full slices has no final chunk. Every chunk is made on the
// process's one "app.velmora.encryption.stream-encrypter" queue.
class AsyncStreamEncrypter : public std::enable_shared_from_this<AsyncStreamEncrypter> {
public:
    enum class ErrorCase : std::int64_t { unableToReadDataAtURL, unknownErrorReadingDataAtIndex };
    class Error : public CaseError<ErrorCase> {
    public:
        static constexpr const char* domain = "Encryption.AsyncStreamEncrypter.Error";
        static Error unableToReadDataAtURL(std::filesystem::path url);
        static Error unknownErrorReadingDataAtIndex(std::int64_t index);
        const std::filesystem::path& url() const noexcept { return url_; }
        std::int64_t index() const noexcept { return index_; }
        friend bool operator==(const Error& a, const Error& b) noexcept {
            return a.errorCase() == b.errorCase() && a.url_ == b.url_ && a.index_ == b.index_;
        }

    private:
        Error(ErrorCase errorCase, std::filesystem::path url, std::int64_t index);
        std::filesystem::path url_;
        std::int64_t index_ = 0;
    };

    // Maximum chunk sizes outside [18, 64 MiB] throw couldNotEncryptStream.
    static std::shared_ptr<AsyncStreamEncrypter> make(Data data, std::int64_t maxChunkSize);
    // A file whose size cannot be read throws the file system's error; one that cannot be opened,
    // unableToReadDataAtURL.
    static std::shared_ptr<AsyncStreamEncrypter> make(const std::filesystem::path& url, std::int64_t maxChunkSize);
    ~AsyncStreamEncrypter();

    const Data& key() const noexcept { return key_; }
    const Data& header() const noexcept { return header_; }
    // The announced count: ceil(size / (maxChunkSize - 17)), 0 for an empty source.
    std::int64_t chunkCount() const noexcept { return chunkCount_; }
    std::int64_t maxChunkSize() const noexcept { return maxChunkSize_; }

    // The next encrypted chunk, or nothing once the source is exhausted. A failure (cancellation included)
    // leaves the encrypter failed: every later call throws the same error.
    Task<std::optional<Chunk>> next();

    // The encrypter as an asynchronous sequence of chunks, which is its own iterator: iterating goes on from
    // the chunk that next() would give, and the sequence can be iterated once. It can be erased with
    // eraseToAnyAsyncSequence(encrypter->makeAsyncIterator()).
    class Iterator {
    public:
        explicit Iterator(std::shared_ptr<AsyncStreamEncrypter> encrypter) : encrypter_(std::move(encrypter)) {}
        Task<std::optional<Chunk>> next() const { return encrypter_->next(); }
        Iterator makeAsyncIterator() const { return *this; }

    private:
        std::shared_ptr<AsyncStreamEncrypter> encrypter_;
    };
    Iterator makeAsyncIterator() { return Iterator(shared_from_this()); }

private:
    struct Open {
        Shared::StreamTracker tracker;
        std::unique_ptr<detail::ChunkSource> source;
        std::int64_t chunkIndex = 0;
    };
    struct Closed {
        std::int64_t chunkCount;
    };
    struct Failed {
        std::exception_ptr error;
    };
    using State = std::variant<Open, Closed, Failed>;

    AsyncStreamEncrypter(std::int64_t maxChunkSize, std::int64_t chunkCount, Data key, Data header, Open open);
    static std::shared_ptr<AsyncStreamEncrypter> make(std::unique_ptr<detail::ChunkSource> source, std::int64_t size,
                                                      std::int64_t maxChunkSize);
    std::optional<Chunk> produceChunk(bool cancelled);

    std::int64_t maxChunkSize_;
    std::int64_t chunkCount_;
    Data key_;
    Data header_;
    Locked<State> state_;
};

std::shared_ptr<AsyncStreamEncrypter> encryptedChunks(Data data, std::int64_t maxChunkSize);
std::shared_ptr<AsyncStreamEncrypter> encryptedChunks(const std::filesystem::path& url, std::int64_t maxChunkSize);

}  // namespace quoril::Encryption
