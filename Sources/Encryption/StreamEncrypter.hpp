#pragma once

#include "CombineExtensions/AnyConnectablePublisher.hpp"
#include "Encryption/Chunk.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Reactive/ConnectablePublisher.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Shared/StreamTracker.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <variant>

namespace quoril::Encryption {

// The chunked secret stream as a connectable publisher of encrypted chunks over a buffer or a file. Here the
// count is 1 for a source below the maximum message size (an empty one included), else the number of slices,
// and the chunk at index chunkCount - 1 must be final. As a subject it takes plaintext chunks: connect()
// feeds it the source's slices, on the connecting thread, before it returns.
class StreamEncrypter final : public Subject<Chunk, std::exception_ptr>,
                              public ConnectablePublisher<Chunk, std::exception_ptr>,
                              public std::enable_shared_from_this<StreamEncrypter> {
public:
    using Output = Chunk;
    using Failure = std::exception_ptr;

    // Maximum chunk sizes outside [18, 64 MiB] throw couldNotEncryptStream.
    static std::shared_ptr<StreamEncrypter> make(Data data, std::int64_t maxChunkSize);
    // The size is the caller's: the file is not measured.
    static std::shared_ptr<StreamEncrypter> make(std::filesystem::path url, std::int64_t size,
                                                 std::int64_t maxChunkSize);

    const Data& key() const noexcept { return key_; }
    const Data& header() const noexcept { return header_; }
    std::int64_t maxChunkSize() const noexcept { return maxChunkSize_; }
    std::int64_t chunkCount() const noexcept { return chunkCount_; }
    std::int64_t fileSize() const noexcept { return fileSize_; }
    // The cipher bytes of all chunks: the size plus 17 per chunk.
    std::int64_t encryptedFileSize() const noexcept { return encryptedFileSize_; }
    std::int64_t maxInputChunkSize() const noexcept { return maxFileChunkSize_; }

    AnyCancellable connect() override;
    void receive(std::shared_ptr<Subscriber<Chunk, std::exception_ptr>> subscriber) override;
    // Encrypts one plaintext chunk, which must be the next one and carry the tag of its position.
    void send(Chunk chunk) override;
    // Releases the working set, then completes the subscribers.
    void send(Completion<std::exception_ptr> completion) override;
    void send(std::shared_ptr<Subscription> subscription) override;

private:
    // A buffer is shared with the input stream that reads it, and wiped when the last of them lets go.
    using Source = std::variant<std::shared_ptr<const Data>, std::filesystem::path>;
    static std::shared_ptr<StreamEncrypter> make(Source source, std::int64_t size, std::int64_t maxChunkSize);
    StreamEncrypter(Source source, std::int64_t size, std::int64_t maxChunkSize, Shared::StreamTracker tracker,
                    Data key, Data header);

    Source source_;
    std::int64_t maxChunkSize_;
    std::int64_t maxFileChunkSize_;
    std::int64_t chunkCount_;
    std::int64_t fileSize_;
    std::int64_t encryptedFileSize_;
    Shared::StreamTracker tracker_;
    Data key_;
    Data header_;
    std::int64_t nextChunkIndex_ = 0;
    std::shared_ptr<Subscription> upstream_;
    std::shared_ptr<PassthroughSubject<Chunk>> subject_ = PassthroughSubject<Chunk>::make();
};

// The unconnected encryption pipeline over the buffer or the file, with the encrypter as its subject.
std::shared_ptr<CombineExtensions::AnyConnectablePublisher<Chunk, std::exception_ptr>> encrypt(
    Data data, std::shared_ptr<StreamEncrypter> encrypter);
std::shared_ptr<CombineExtensions::AnyConnectablePublisher<Chunk, std::exception_ptr>> encrypt(
    const std::filesystem::path& url, std::shared_ptr<StreamEncrypter> encrypter);

}  // namespace quoril::Encryption
