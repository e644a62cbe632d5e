#pragma once

#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/ByteStream.hpp"
#include "Platform/Foundation/Data.hpp"

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <type_traits>
#include <variant>

namespace quoril::AsyncExtensions {

// The output stream's own errors; equal when case and payload are.
class AsyncOutputStreamError : public Error {
public:
    enum class Case {
        couldNotOpenURL,  // payload: the file (the opening error is the underlying one)
        closed,           // a write to a stream that takes no more
    };

    static AsyncOutputStreamError couldNotOpenURL(std::filesystem::path url, std::exception_ptr underlying);
    static AsyncOutputStreamError closed();

    Case errorCase() const noexcept { return errorCase_; }
    const std::filesystem::path& url() const noexcept { return url_; }

    bool operator==(const AsyncOutputStreamError& other) const {
        return errorCase_ == other.errorCase_ && url_ == other.url_;
    }

private:
    AsyncOutputStreamError(Case errorCase, std::filesystem::path url, std::exception_ptr underlying);

    Case errorCase_;
    std::filesystem::path url_;
};

// Writes a file or a fixed memory block from asynchronous code. Every platform write of every output
// stream runs on one shared serial queue while the writing task waits suspended, so the writes of one
// stream take effect in the order they were issued. A write makes exactly one platform write and returns
// the count it took, which may be short: writing the rest is the caller's business. A write that takes
// nothing (a full memory block) closes the stream; a failed one fails it: every later write throws
// closed, or that failure again.
class AsyncOutputStream : public std::enable_shared_from_this<AsyncOutputStream> {
public:
    // Throws AsyncOutputStreamError couldNotOpenURL when the file cannot be opened or created. With
    // append, bytes go after the file's content; otherwise they replace it.
    static std::shared_ptr<AsyncOutputStream> file(const std::filesystem::path& url, bool append);
    // Writes into the caller's memory, which must stay alive and in place for the stream's whole life.
    static std::shared_ptr<AsyncOutputStream> buffer(std::span<std::uint8_t> memory);
    static std::shared_ptr<AsyncOutputStream> make(std::unique_ptr<ByteSink> sink);

    AsyncOutputStream(const AsyncOutputStream&) = delete;
    AsyncOutputStream& operator=(const AsyncOutputStream&) = delete;

    // co_await stream->write(data): the count taken. Empty data gives 0 at once, whatever the state. A
    // cancelled task throws CancellationError before anything is submitted, and the stream is unchanged.
    Task<std::size_t> write(Data data);

    // The bytes of the value, least significant first.
    template <std::integral T>
    requires(!std::same_as<T, bool>) Task<std::size_t> write(T value) {
        using Bits = std::make_unsigned_t<T>;
        const auto bits = static_cast<Bits>(value);
        Data bytes(sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        return write(std::move(bytes));
    }

private:
    struct Open {
        std::unique_ptr<ByteSink> sink;
    };
    struct Failed {
        std::exception_ptr error;
    };
    struct Closed {};

    explicit AsyncOutputStream(std::unique_ptr<ByteSink> sink);

    struct Submit;
    // Only on the write queue.
    std::size_t writeNow(std::span<const std::uint8_t> data);

    std::variant<Open, Failed, Closed> state_;
};

}  // namespace quoril::AsyncExtensions
