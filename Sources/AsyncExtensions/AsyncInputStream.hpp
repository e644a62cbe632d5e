#pragma once

#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/ByteStream.hpp"
#include "Platform/Foundation/Data.hpp"

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace quoril::AsyncExtensions {

// The input stream's own errors; equal when case and payload are.
class AsyncInputStreamError : public Error {
public:
    enum class Case {
        couldNotOpenURL,                // payload: the file (the opening error is the underlying
                                        // one)
        couldNotReadFixedWidthInteger,  // payload: the integer's width in bytes
        closed,                         // a read after the end was reported
        unknown,
    };

    static AsyncInputStreamError couldNotOpenURL(std::filesystem::path url, std::exception_ptr underlying);
    static AsyncInputStreamError couldNotReadFixedWidthInteger(int width);
    static AsyncInputStreamError closed();

    Case errorCase() const noexcept { return errorCase_; }
    const std::filesystem::path& url() const noexcept { return url_; }
    int width() const noexcept { return width_; }

    bool operator==(const AsyncInputStreamError& other) const {
        return errorCase_ == other.errorCase_ && url_ == other.url_ && width_ == other.width_;
    }

private:
    AsyncInputStreamError(Case errorCase, std::filesystem::path url, int width, std::exception_ptr underlying);

    Case errorCase_;
    std::filesystem::path url_;
    int width_;
};

// Reads a file or a byte buffer from asynchronous code: runs of bytes, and little-endian integers. Each platform read
// blocks the calling thread for at most 16384 bytes, and the task yields between them. The bytes go straight into the
// array a read returns, never through a buffer the stream keeps. The stream remembers its end and its first failure:
// after the end has been reported once, a read throws closed; after a failure (a cancelled read included), every read
// throws that failure again. One task reads at a time.
class AsyncInputStream {
public:
    static constexpr std::int64_t maxChunkSize = 16384;

    // Throws AsyncInputStreamError couldNotOpenURL when the file cannot be opened.
    static std::shared_ptr<AsyncInputStream> file(const std::filesystem::path& url);
    // Reads a copy of the bytes.
    static std::shared_ptr<AsyncInputStream> data(Data data);
    static std::shared_ptr<AsyncInputStream> make(std::unique_ptr<ByteSource> source);

    AsyncInputStream(const AsyncInputStream&) = delete;
    AsyncInputStream& operator=(const AsyncInputStream&) = delete;

    // co_await stream->read(maxLength): between 1 and maxLength bytes, or empty at the end of the input. A maxLength of
    // 0 or less gives empty at once and changes nothing. The stream must outlive the await.
    Task<std::optional<Data>> read(std::int64_t maxLength);
    // The same, reading into the storage of `reuse`, an array the caller is done with, as far as it has room: a caller
    // that hands back each array it consumed reads without allocating. What `reuse` held is never part of the result.
    Task<std::optional<Data>> read(std::int64_t maxLength, Data reuse);

    // co_await stream->read<T>(): exactly the width of T in bytes, least significant first, taken as they are (two's
    // complement for signed types). Fewer bytes throw couldNotReadFixedWidthInteger; the bytes read are lost, and the
    // stream stays as the read left it.
    template <std::integral T>
    requires(!std::same_as<T, bool>) Task<T> read() {
        auto pending = read(static_cast<std::int64_t>(sizeof(T)));
        auto bytes = co_await std::move(pending);
        if (!bytes || bytes->size() != sizeof(T)) {
            throw AsyncInputStreamError::couldNotReadFixedWidthInteger(static_cast<int>(sizeof(T)));
        }
        using Bits = std::make_unsigned_t<T>;
        Bits value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<Bits>(static_cast<Bits>((*bytes)[i]) << (8 * i));
        co_return static_cast<T>(value);
    }

private:
    struct Open {
        std::unique_ptr<ByteSource> source;
    };
    struct Failed {
        std::exception_ptr error;
    };
    struct Closed {};

    AsyncInputStream(std::unique_ptr<ByteSource> source, std::optional<std::int64_t> unread);

    Task<std::optional<Data>> readOpen(std::int64_t maxLength, Data bytes);
    // Room in `bytes` for the next piece, keeping the `total` bytes read so far.
    void makeRoom(Data& bytes, std::size_t total, std::size_t needed, std::int64_t maxLength) const;
    void throwUnlessOpen() const;
    void end(std::variant<Open, Failed, Closed> next);

    std::variant<Open, Failed, Closed> state_;
    // What the source still holds, when its size was known at opening (a file's, a buffer's): a read then sizes its
    // array once. Only a guide: a file that changes under the stream costs a regrowth, never a wrong read.
    std::optional<std::int64_t> unread_;
};

}  // namespace quoril::AsyncExtensions
