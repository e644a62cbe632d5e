#include "AsyncExtensions/AsyncInputStream.hpp"

#include <string.h>

#include <algorithm>
#include <limits>
#include <span>
#include <system_error>

namespace quoril::AsyncExtensions {

namespace {

const char* nameOf(AsyncInputStreamError::Case errorCase) {
    switch (errorCase) {
        case AsyncInputStreamError::Case::couldNotOpenURL: return "couldNotOpenURL";
        case AsyncInputStreamError::Case::couldNotReadFixedWidthInteger: return "couldNotReadFixedWidthInteger";
        case AsyncInputStreamError::Case::closed: return "closed";
        case AsyncInputStreamError::Case::unknown: return "unknown";
    }
    return "unknown";
}

// Clears bytes that held file contents in a way the compiler may not drop as a dead store.
void wipe(Data& buffer, std::size_t count) noexcept {
    if (buffer.empty()) return;  // no storage to clear (and a null address explicit_bzero must not get)
    explicit_bzero(buffer.data(), std::min(count, buffer.size()));
}

}  // namespace

AsyncInputStreamError::AsyncInputStreamError(Case errorCase, std::filesystem::path url, int width,
                                             std::exception_ptr underlying)
    : Error("AsyncInputStreamError", static_cast<std::int64_t>(errorCase), nameOf(errorCase), {},
            std::move(underlying)),
      errorCase_(errorCase),
      url_(std::move(url)),
      width_(width) {}

AsyncInputStreamError AsyncInputStreamError::couldNotOpenURL(std::filesystem::path url, std::exception_ptr underlying) {
    return AsyncInputStreamError(Case::couldNotOpenURL, std::move(url), 0, std::move(underlying));
}

AsyncInputStreamError AsyncInputStreamError::couldNotReadFixedWidthInteger(int width) {
    return AsyncInputStreamError(Case::couldNotReadFixedWidthInteger, {}, width, nullptr);
}

AsyncInputStreamError AsyncInputStreamError::closed() {
    return AsyncInputStreamError(Case::closed, {}, 0, nullptr);
}

std::shared_ptr<AsyncInputStream> AsyncInputStream::file(const std::filesystem::path& url) {
    std::unique_ptr<ByteSource> source;
    try {
        source = ByteSource::file(url);
    } catch (...) {
        throw AsyncInputStreamError::couldNotOpenURL(url, std::current_exception());
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(url, error);
    std::optional<std::int64_t> unread;
    if (!error && size <= static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max()))
        unread = static_cast<std::int64_t>(size);
    return std::shared_ptr<AsyncInputStream>(new AsyncInputStream(std::move(source), unread));
}

std::shared_ptr<AsyncInputStream> AsyncInputStream::data(Data data) {
    const auto size = static_cast<std::int64_t>(data.size());
    return std::shared_ptr<AsyncInputStream>(new AsyncInputStream(ByteSource::data(std::move(data)), size));
}

std::shared_ptr<AsyncInputStream> AsyncInputStream::make(std::unique_ptr<ByteSource> source) {
    return std::shared_ptr<AsyncInputStream>(new AsyncInputStream(std::move(source), std::nullopt));
}

AsyncInputStream::AsyncInputStream(std::unique_ptr<ByteSource> source, std::optional<std::int64_t> unread)
    : state_(Open{std::move(source)}), unread_(unread) {}

Task<std::optional<Data>> AsyncInputStream::read(std::int64_t maxLength) {
    return read(maxLength, Data());
}

Task<std::optional<Data>> AsyncInputStream::read(std::int64_t maxLength, Data reuse) {
    if (maxLength <= 0) co_return std::nullopt;
    try {
        auto pending = readOpen(maxLength, std::move(reuse));
        auto bytes = co_await std::move(pending);
        co_return bytes;
    } catch (...) {
        if (std::holds_alternative<Open>(state_)) end(Failed{std::current_exception()});
        throw;
    }
}

Task<std::optional<Data>> AsyncInputStream::readOpen(std::int64_t maxLength, Data bytes) {
    TaskBase::checkCancellation();
    throwUnlessOpen();
    TaskBase::checkCancellation();
    // A handed-back array is written over from its start; what lies beyond the bytes read is cut off at the end. One
    // too small for all that is expected would only be copied into a larger one on the way: it is dropped at once.
    if (unread_ && !bytes.empty()) {
        const auto expected = static_cast<std::uint64_t>(*unread_) + static_cast<std::uint64_t>(maxChunkSize);
        if (bytes.capacity() < std::min(expected, static_cast<std::uint64_t>(maxLength))) {
            wipe(bytes, bytes.size());
            Data().swap(bytes);
        }
    }
    std::int64_t total = 0;
    try {
        for (;;) {
            const std::int64_t request = std::min(maxChunkSize, maxLength - total);
            throwUnlessOpen();
            const auto needed = static_cast<std::size_t>(total + request);
            if (bytes.size() < needed) makeRoom(bytes, static_cast<std::size_t>(total), needed, maxLength);
            auto chunk = std::span(bytes).subspan(static_cast<std::size_t>(total), static_cast<std::size_t>(request));
            const auto count = static_cast<std::int64_t>(std::get<Open>(state_).source->read(chunk));
            total += count;
            if (unread_) *unread_ = std::max<std::int64_t>(*unread_ - count, 0);
            co_await Task<>::yield();
            if (count == 0 || count < request || total >= maxLength) break;
            TaskBase::checkCancellation();
        }
    } catch (...) {
        // What was read is dropped with the failure: no file content is left behind in freed memory.
        wipe(bytes, bytes.size());
        throw;
    }
    if (total == 0) {
        if (std::holds_alternative<Open>(state_)) end(Closed{});
        co_return std::nullopt;
    }
    // Shrinking keeps the storage: the array handed over is the one read into.
    if (bytes.size() > static_cast<std::size_t>(total)) {
        explicit_bzero(bytes.data() + total, bytes.size() - static_cast<std::size_t>(total));
    }
    bytes.resize(static_cast<std::size_t>(total));
    co_return bytes;
}

void AsyncInputStream::makeRoom(Data& bytes, std::size_t total, std::size_t needed, std::int64_t maxLength) const {
    // Twice the room so far, or all that can still arrive (and a piece's worth more, for the short read that finds
    // the end) when the size is known and that is more: a source that outgrows its size still grows geometrically.
    // Never more than maxLength, so a huge length from a damaged file costs only what arrives.
    const auto limit = static_cast<std::size_t>(maxLength);
    std::size_t room = 2 * bytes.size();
    if (unread_) {
        const auto rest = static_cast<std::uint64_t>(*unread_) + static_cast<std::uint64_t>(maxChunkSize);
        room = std::max(room, rest >= limit - total ? limit : total + static_cast<std::size_t>(rest));
    }
    const auto target = std::clamp(room, needed, limit);
    // A handed-back array grows in place while its storage has room: only the added bytes are written.
    if (bytes.capacity() >= target) {
        bytes.resize(target);
        return;
    }
    Data grown(target);
    std::copy_n(bytes.begin(), total, grown.begin());
    wipe(bytes, total);
    bytes.swap(grown);
}

void AsyncInputStream::throwUnlessOpen() const {
    if (const auto* failed = std::get_if<Failed>(&state_)) std::rethrow_exception(failed->error);
    if (std::holds_alternative<Closed>(state_)) throw AsyncInputStreamError::closed();
}

// Leaving the open state closes the source for good.
void AsyncInputStream::end(std::variant<Open, Failed, Closed> next) {
    state_ = std::move(next);
}

}  // namespace quoril::AsyncExtensions
