#include "Encryption/StreamEncrypter.hpp"

#include "CombineExtensions/Enumerated.hpp"
#include "CombineExtensions/InputStream.hpp"
#include "Encryption/Encryption.hpp"
#include "Encryption/Stream.hpp"
#include "Encryption/StreamWorkingSet.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/Multicast.hpp"

#include <sodium.h>

#include <optional>

namespace quoril::Encryption {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;

namespace {

// One chunk for a source below the maximum message size, else one per slice.
std::int64_t publisherChunkCount(std::int64_t size, std::int64_t maxFileChunkSize) {
    if (size < maxFileChunkSize) return 1;
    return size / maxFileChunkSize + (size % maxFileChunkSize != 0 ? 1 : 0);
}

// The size plus a tag per chunk, or nothing when that does not fit in 64 bits.
std::optional<std::int64_t> checkedEncryptedFileSize(std::int64_t size, std::int64_t maxFileChunkSize) {
    std::int64_t tags = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(publisherChunkCount(size, maxFileChunkSize), Stream::macSize, &tags) ||
        __builtin_add_overflow(size, tags, &total))
        return std::nullopt;
    return total;
}

std::shared_ptr<CombineExtensions::AnyConnectablePublisher<Chunk, std::exception_ptr>> pipeline(
    AnyPublisher<Data, std::exception_ptr> slices, std::shared_ptr<StreamEncrypter> encrypter) {
    const std::int64_t chunkCount = encrypter->chunkCount();
    // A slice beyond the count keeps the message tag; the encrypter refuses it with chunksExceedChunkCount.
    auto chunks = slices | CombineExtensions::enumerated(0) | map([chunkCount](std::pair<std::int64_t, Data> slice) {
                      const auto tag = slice.first == chunkCount - 1 ? Chunk::Tag::final : Chunk::Tag::message;
                      return Chunk{std::move(slice.second), tag};
                  });
    return std::make_shared<CombineExtensions::AnyConnectablePublisher<Chunk, std::exception_ptr>>(
        std::move(chunks) | multicast(std::move(encrypter)));
}

// A plaintext buffer for the stream's readers, wiped when the last of them lets go.
std::shared_ptr<const Data> wipedWhenReleased(Data data) {
    struct Wiped {
        Data bytes;
        ~Wiped() { sodium_memzero(bytes.data(), bytes.size()); }
    };
    auto owner = std::make_shared<Wiped>(Wiped{std::move(data)});
    return std::shared_ptr<const Data>(owner, &owner->bytes);
}

std::shared_ptr<CombineExtensions::AnyConnectablePublisher<Chunk, std::exception_ptr>> encryptShared(
    std::shared_ptr<const Data> data, std::shared_ptr<StreamEncrypter> encrypter) {
    const std::int64_t sliceSize = encrypter->maxInputChunkSize();
    return pipeline(CombineExtensions::publisher(std::move(data), sliceSize), std::move(encrypter));
}

}  // namespace

StreamEncrypter::StreamEncrypter(Source source, std::int64_t size, std::int64_t maxChunkSize,
                                 Shared::StreamTracker tracker, Data key, Data header)
    : source_(std::move(source)),
      maxChunkSize_(maxChunkSize),
      maxFileChunkSize_(Stream::messageSize(maxChunkSize)),
      chunkCount_(publisherChunkCount(size, maxFileChunkSize_)),
      fileSize_(size),
      encryptedFileSize_(checkedEncryptedFileSize(size, maxFileChunkSize_).value()),
      tracker_(std::move(tracker)),
      key_(std::move(key)),
      header_(std::move(header)) {}

std::shared_ptr<StreamEncrypter> StreamEncrypter::make(Data data, std::int64_t maxChunkSize) {
    const auto size = static_cast<std::int64_t>(data.size());
    return make(Source(wipedWhenReleased(std::move(data))), size, maxChunkSize);
}

std::shared_ptr<StreamEncrypter> StreamEncrypter::make(std::filesystem::path url, std::int64_t size,
                                                       std::int64_t maxChunkSize) {
    return make(Source(std::move(url)), size, maxChunkSize);
}

std::shared_ptr<StreamEncrypter> StreamEncrypter::make(Source source, std::int64_t size, std::int64_t maxChunkSize) {
    initialize();
    detail::requireServableChunkSize(maxChunkSize, EncryptionErrorCase::couldNotEncryptStream);
    if (size < 0 || !checkedEncryptedFileSize(size, Stream::messageSize(maxChunkSize))) {
        throw EncryptionError(EncryptionErrorCase::invalidArguments);
    }
    auto encrypting = detail::startEncrypting(Stream::messageSize(maxChunkSize));
    return std::shared_ptr<StreamEncrypter>(
        new StreamEncrypter(std::move(source), size, maxChunkSize, std::move(encrypting.tracker),
                            std::move(encrypting.key), std::move(encrypting.header)));
}

AnyCancellable StreamEncrypter::connect() {
    auto self = shared_from_this();
    auto connectable = std::holds_alternative<std::shared_ptr<const Data>>(source_)
                           ? encryptShared(std::get<std::shared_ptr<const Data>>(source_), self)
                           : encrypt(std::get<std::filesystem::path>(source_), self);
    return connectable->connect();
}

void StreamEncrypter::receive(std::shared_ptr<Subscriber<Chunk, std::exception_ptr>> subscriber) {
    subject_->receive(std::move(subscriber));
}

void StreamEncrypter::send(Chunk chunk) {
    try {
        if (nextChunkIndex_ >= chunkCount_) throw EncryptionError::chunksExceedChunkCount(nextChunkIndex_, chunkCount_);
        const auto expected = nextChunkIndex_ == chunkCount_ - 1 ? Chunk::Tag::final : Chunk::Tag::message;
        if (chunk.tag != expected) throw EncryptionError::invalidTagForChunkAtIndex(nextChunkIndex_);
        if (static_cast<std::int64_t>(chunk.data.size()) > maxFileChunkSize_) {
            throw EncryptionError(EncryptionErrorCase::messageExceedsMaxSize);
        }
        ++nextChunkIndex_;
        Chunk cipher{detail::encryptChunk(tracker_, chunk.data, chunk.tag), chunk.tag};
        // The plaintext slice is this encrypter's own copy: nothing of it outlives its chunk.
        sodium_memzero(chunk.data.data(), chunk.data.size());
        subject_->send(std::move(cipher));
    } catch (...) {
        // The stream cannot go on: stop reading the source too.
        if (auto upstream = std::exchange(upstream_, nullptr)) upstream->cancel();
        subject_->send(Completion<std::exception_ptr>::failure(std::current_exception()));
    }
}

void StreamEncrypter::send(Completion<std::exception_ptr> completion) {
    tracker_.deallocate();
    upstream_ = nullptr;
    subject_->send(std::move(completion));
}

void StreamEncrypter::send(std::shared_ptr<Subscription> subscription) {
    upstream_ = subscription;
    subject_->send(std::move(subscription));
}

std::shared_ptr<CombineExtensions::AnyConnectablePublisher<Chunk, std::exception_ptr>> encrypt(
    Data data, std::shared_ptr<StreamEncrypter> encrypter) {
    return encryptShared(wipedWhenReleased(std::move(data)), std::move(encrypter));
}

std::shared_ptr<CombineExtensions::AnyConnectablePublisher<Chunk, std::exception_ptr>> encrypt(
    const std::filesystem::path& url, std::shared_ptr<StreamEncrypter> encrypter) {
    const std::int64_t sliceSize = encrypter->maxInputChunkSize();
    return pipeline(CombineExtensions::publisher(url, sliceSize), std::move(encrypter));
}

}  // namespace quoril::Encryption
