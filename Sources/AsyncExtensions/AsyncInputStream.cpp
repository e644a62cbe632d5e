#include "AsyncExtensions/AsyncInputStream.hpp"

#include <string.h>

#include <algorithm>
#include <span>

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
    return make(std::move(source));
}

std::shared_ptr<AsyncInputStream> AsyncInputStream::data(Data data) {
    return make(ByteSource::data(std::move(data)));
}

std::shared_ptr<AsyncInputStream> AsyncInputStream::make(std::unique_ptr<ByteSource> source) {
    return std::shared_ptr<AsyncInputStream>(new AsyncInputStream(std::move(source)));
}

AsyncInputStream::AsyncInputStream(std::unique_ptr<ByteSource> source) : state_(Open{std::move(source)}) {}

Task<std::optional<Data>> AsyncInputStream::read(std::int64_t maxLength) {
    if (maxLength <= 0) co_return std::nullopt;
    try {
        auto pending = readOpen(maxLength);
        auto bytes = co_await std::move(pending);
        co_return bytes;
    } catch (...) {
        if (std::holds_alternative<Open>(state_)) end(Failed{std::current_exception()});
        throw;
    }
}

Task<std::optional<Data>> AsyncInputStream::readOpen(std::int64_t maxLength) {
    TaskBase::checkCancellation();
    throwUnlessOpen();
    TaskBase::checkCancellation();
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t request = std::min(maxChunkSize, maxLength - total);
        throwUnlessOpen();
        // Room for this chunk only: a huge maxLength from a damaged file costs no more than what arrives.
        const auto needed = static_cast<std::size_t>(total + request);
        if (buffer_.size() < needed) {
            Data grown(std::clamp(2 * buffer_.size(), needed, static_cast<std::size_t>(maxLength)));
            std::copy_n(buffer_.begin(), total, grown.begin());
            wipe(buffer_, buffer_.size());
            buffer_.swap(grown);
        }
        auto chunk = std::span(buffer_).subspan(static_cast<std::size_t>(total), static_cast<std::size_t>(request));
        const auto count = static_cast<std::int64_t>(std::get<Open>(state_).source->read(chunk));
        total += count;
        co_await Task<>::yield();
        if (count == 0 || count < request || total >= maxLength) break;
        TaskBase::checkCancellation();
    }
    if (total == 0) {
        if (std::holds_alternative<Open>(state_)) end(Closed{});
        co_return std::nullopt;
    }
    Data bytes(buffer_.begin(), buffer_.begin() + total);
    wipe(buffer_, static_cast<std::size_t>(total));
    co_return bytes;
}

void AsyncInputStream::throwUnlessOpen() const {
    if (const auto* failed = std::get_if<Failed>(&state_)) std::rethrow_exception(failed->error);
    if (std::holds_alternative<Closed>(state_)) throw AsyncInputStreamError::closed();
}

// Leaving the open state closes the source and frees the buffer for good.
void AsyncInputStream::end(std::variant<Open, Failed, Closed> next) {
    state_ = std::move(next);
    wipe(buffer_, buffer_.size());
    Data().swap(buffer_);
}

}  // namespace quoril::AsyncExtensions
