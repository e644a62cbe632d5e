#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <variant>

namespace quoril::CombineExtensions {

// The destination took fewer bytes than a chunk held (a full memory buffer).
class StreamError : public Error {
public:
    enum class Case { noSpaceAvailable = 2 };
    explicit StreamError(Case errorCase);
    Case errorCase() const noexcept { return errorCase_; }

private:
    Case errorCase_;
};

namespace Publishers {

// Writes every chunk of the upstream into a caller's fixed memory block or a file, and publishes for each
// chunk the number of bytes written. A chunk is written whole or the stream fails: with the file's
// POSIXError, or StreamError::noSpaceAvailable when the memory block is full. The downstream's demand is
// the upstream's.
class OutputStream final : public Publisher<std::int64_t, std::exception_ptr> {
public:
    struct Buffer {
        std::span<std::uint8_t> memory;
    };
    struct File {
        std::filesystem::path url;
        bool append;
    };

    OutputStream(AnyPublisher<Data, std::exception_ptr> upstream, std::variant<Buffer, File> streamType)
        : upstream_(std::move(upstream)), streamType_(std::move(streamType)) {}

    void receive(std::shared_ptr<Subscriber<std::int64_t, std::exception_ptr>> subscriber) override;

private:
    AnyPublisher<Data, std::exception_ptr> upstream_;
    std::variant<Buffer, File> streamType_;
};

}  // namespace Publishers

struct OutputStreamOperator {
    std::variant<Publishers::OutputStream::Buffer, Publishers::OutputStream::File> streamType;

    AnyPublisher<std::int64_t, std::exception_ptr> operator()(AnyPublisher<Data, std::exception_ptr> upstream) const {
        return Publishers::OutputStream(std::move(upstream), streamType);
    }
};

// `chunks | stream(buffer)`: the caller owns the memory, which must outlive every subscription.
inline OutputStreamOperator stream(std::span<std::uint8_t> buffer) {
    return {Publishers::OutputStream::Buffer{buffer}};
}
// `chunks | stream(url, append)`: with append the bytes go after the file's content, else they replace it.
inline OutputStreamOperator stream(std::filesystem::path url, bool append) {
    return {Publishers::OutputStream::File{std::move(url), append}};
}

}  // namespace quoril::CombineExtensions
