#include "Encryption/AsyncStreamEncrypter.hpp"

#include "Encryption/Encryption.hpp"
#include "Encryption/Stream.hpp"
#include "Encryption/StreamQueues.hpp"
#include "Encryption/StreamWorkingSet.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

namespace quoril::Encryption {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;

namespace detail {

// The bytes to encrypt, read in slices. A read fills the buffer unless the source ends first, so only the
// last slice of a source is ever short.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // Throws the source's error; `index` names the chunk being read.
    virtual std::size_t read(std::span<std::uint8_t> buffer, std::int64_t index) = 0;
};

}  // namespace detail

namespace {

class DataSource final : public detail::ChunkSource {
public:
    explicit DataSource(Data data) : data_(std::move(data)) {}

    std::size_t read(std::span<std::uint8_t> buffer, std::int64_t) override {
        const std::size_t count = std::min(buffer.size(), data_.size() - offset_);
        if (count > 0) std::memcpy(buffer.data(), data_.data() + offset_, count);
        offset_ += count;
        return count;
    }

private:
    Data data_;
    std::size_t offset_ = 0;
};

class FileSource final : public detail::ChunkSource {
public:
    FileSource(std::filesystem::path path, UniqueFd descriptor)
        : path_(std::move(path)), descriptor_(std::move(descriptor)) {}

    std::size_t read(std::span<std::uint8_t> buffer, std::int64_t index) override {
        const ssize_t count = readFully(descriptor_.get(), buffer);
        if (count >= 0) return static_cast<std::size_t>(count);
        const int error = errno;
        if (error == 0) throw AsyncStreamEncrypter::Error::unknownErrorReadingDataAtIndex(index);
        throw POSIXError::make(error, path_.string());
    }

private:
    std::filesystem::path path_;
    UniqueFd descriptor_;
};

// The size of a regular file; the file system's error when it cannot be read, and the URL-loading domain's
// "resource unavailable" for anything without a size (a directory, a socket).
std::int64_t fileSize(const std::filesystem::path& url) {
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT) throw CocoaError::make(CocoaError::Code::fileReadNoSuchFile, url.string());
        throw POSIXError::make(error, url.string());
    }
    if (!S_ISREG(status.st_mode)) throw Error("NSURLErrorDomain", -1008, "resourceUnavailable");
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace

const std::shared_ptr<Executor>& detail::streamEncrypterQueue() {
    static auto* const queue =
        new std::shared_ptr<Executor>(makeSerialQueue("app.velmora.encryption.stream-encrypter"));
    return *queue;
}

AsyncStreamEncrypter::Error::Error(ErrorCase errorCase, std::filesystem::path url, std::int64_t index)
    : CaseError(
          domain, errorCase,
          errorCase == ErrorCase::unableToReadDataAtURL ? "unableToReadDataAtURL" : "unknownErrorReadingDataAtIndex"),
      url_(std::move(url)),
      index_(index) {}

AsyncStreamEncrypter::Error AsyncStreamEncrypter::Error::unableToReadDataAtURL(std::filesystem::path url) {
    return Error(ErrorCase::unableToReadDataAtURL, std::move(url), 0);
}

AsyncStreamEncrypter::Error AsyncStreamEncrypter::Error::unknownErrorReadingDataAtIndex(std::int64_t index) {
    return Error(ErrorCase::unknownErrorReadingDataAtIndex, {}, index);
}

AsyncStreamEncrypter::AsyncStreamEncrypter(std::int64_t maxChunkSize, std::int64_t chunkCount, Data key, Data header,
                                           Open open)
    : maxChunkSize_(maxChunkSize),
      chunkCount_(chunkCount),
      key_(std::move(key)),
      header_(std::move(header)),
      state_(State(std::move(open))) {}

AsyncStreamEncrypter::~AsyncStreamEncrypter() = default;

std::shared_ptr<AsyncStreamEncrypter> AsyncStreamEncrypter::make(Data data, std::int64_t maxChunkSize) {
    initialize();
    detail::requireServableChunkSize(maxChunkSize, EncryptionErrorCase::couldNotEncryptStream);
    const auto size = static_cast<std::int64_t>(data.size());
    return make(std::make_unique<DataSource>(std::move(data)), size, maxChunkSize);
}

std::shared_ptr<AsyncStreamEncrypter> AsyncStreamEncrypter::make(const std::filesystem::path& url,
                                                                 std::int64_t maxChunkSize) {
    initialize();
    detail::requireServableChunkSize(maxChunkSize, EncryptionErrorCase::couldNotEncryptStream);
    const std::int64_t size = fileSize(url);
    UniqueFd descriptor(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor) throw Error::unableToReadDataAtURL(url);
    return make(std::make_unique<FileSource>(url, std::move(descriptor)), size, maxChunkSize);
}

std::shared_ptr<AsyncStreamEncrypter> AsyncStreamEncrypter::make(std::unique_ptr<detail::ChunkSource> source,
                                                                 std::int64_t size, std::int64_t maxChunkSize) {
    const std::int64_t maxMessageSize = Stream::messageSize(maxChunkSize);
    const std::int64_t chunkCount = (size + maxMessageSize - 1) / maxMessageSize;
    auto encrypting = detail::startEncrypting(maxMessageSize);
    return std::shared_ptr<AsyncStreamEncrypter>(
        new AsyncStreamEncrypter(maxChunkSize, chunkCount, std::move(encrypting.key), std::move(encrypting.header),
                                 Open{std::move(encrypting.tracker), std::move(source), 0}));
}

Task<std::optional<Chunk>> AsyncStreamEncrypter::next() {
    auto produce = [](AsyncStreamEncrypter& self, bool cancelled) { return self.produceChunk(cancelled); };
    return detail::queuedCall<std::optional<Chunk>>(detail::streamEncrypterQueue(), weak_from_this(), produce);
}

std::optional<Chunk> AsyncStreamEncrypter::produceChunk(bool cancelled) {
    return state_.access([&](State& state) -> std::optional<Chunk> {
        auto* open = std::get_if<Open>(&state);
        // Cancellation first: a failed stream keeps its error, yet this call throws the cancellation.
        if (cancelled) {
            // A closed encrypter stays closed; an open one ends here.
            if (open != nullptr) state = Failed{std::make_exception_ptr(CancellationError())};
            throw CancellationError();
        }
        if (auto* failed = std::get_if<Failed>(&state)) std::rethrow_exception(failed->error);
        if (open == nullptr) return std::nullopt;
        try {
            auto& tracker = open->tracker;
            const auto maxMessageSize = static_cast<std::size_t>(*tracker.maxMessageSize());
            // Read straight into the working set's message buffer, and encrypted from there into the chunk: the
            // slice is copied once, and wiped with the working set. A read that fails may have filled part of
            // the buffer, so all of it counts as written then.
            std::size_t count = 0;
            try {
                count = open->source->read({tracker.message(), maxMessageSize}, open->chunkIndex);
            } catch (...) {
                tracker.noteMessageWritten(maxMessageSize);
                throw;
            }
            if (count == 0) {
                state = Closed{open->chunkIndex};  // releases the working set and closes the source
                return std::nullopt;
            }
            const auto tag = count < maxMessageSize ? Chunk::Tag::final : Chunk::Tag::message;
            Chunk chunk{detail::encryptMessageBuffer(tracker, count, tag), tag};
            ++open->chunkIndex;
            return chunk;
        } catch (...) {
            state = Failed{std::current_exception()};
            throw;
        }
    });
}

std::shared_ptr<AsyncStreamEncrypter> encryptedChunks(Data data, std::int64_t maxChunkSize) {
    return AsyncStreamEncrypter::make(std::move(data), maxChunkSize);
}

std::shared_ptr<AsyncStreamEncrypter> encryptedChunks(const std::filesystem::path& url, std::int64_t maxChunkSize) {
    return AsyncStreamEncrypter::make(url, maxChunkSize);
}

}  // namespace quoril::Encryption
