#include "AsyncExtensions/AsyncOutputStream.hpp"

#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/Executor.hpp"

namespace quoril::AsyncExtensions {

namespace {

const char* nameOf(AsyncOutputStreamError::Case errorCase) {
    switch (errorCase) {
        case AsyncOutputStreamError::Case::couldNotOpenURL: return "couldNotOpenURL";
        case AsyncOutputStreamError::Case::closed: return "closed";
    }
    return "unknown";
}

// One serial queue for the writes of every output stream of the process. It lives until the process
// ends: writes may still be running while statics are destroyed.
const std::shared_ptr<Executor>& writeQueue() {
    static auto* const queue = new std::shared_ptr<Executor>(makeSerialQueue("app.velmora.async-output-stream"));
    return *queue;
}

}  // namespace

AsyncOutputStreamError::AsyncOutputStreamError(Case errorCase, std::filesystem::path url, std::exception_ptr underlying)
    : Error("AsyncOutputStreamError", static_cast<std::int64_t>(errorCase), nameOf(errorCase), {},
            std::move(underlying)),
      errorCase_(errorCase),
      url_(std::move(url)) {}

AsyncOutputStreamError AsyncOutputStreamError::couldNotOpenURL(std::filesystem::path url,
                                                               std::exception_ptr underlying) {
    return AsyncOutputStreamError(Case::couldNotOpenURL, std::move(url), std::move(underlying));
}

AsyncOutputStreamError AsyncOutputStreamError::closed() {
    return AsyncOutputStreamError(Case::closed, {}, nullptr);
}

std::shared_ptr<AsyncOutputStream> AsyncOutputStream::file(const std::filesystem::path& url, bool append) {
    std::unique_ptr<ByteSink> sink;
    try {
        sink = ByteSink::file(url, append);
    } catch (...) {
        throw AsyncOutputStreamError::couldNotOpenURL(url, std::current_exception());
    }
    return make(std::move(sink));
}

std::shared_ptr<AsyncOutputStream> AsyncOutputStream::buffer(std::span<std::uint8_t> memory) {
    return make(ByteSink::buffer(memory));
}

std::shared_ptr<AsyncOutputStream> AsyncOutputStream::make(std::unique_ptr<ByteSink> sink) {
    return std::shared_ptr<AsyncOutputStream>(new AsyncOutputStream(std::move(sink)));
}

AsyncOutputStream::AsyncOutputStream(std::unique_ptr<ByteSink> sink) : state_(Open{std::move(sink)}) {}

// Hands the write to the queue; the work item keeps the stream alive until it has run.
struct AsyncOutputStream::Submit {
    std::shared_ptr<AsyncOutputStream> stream;
    Data data;

    void operator()(CheckedThrowingContinuation<std::size_t> continuation) {
        writeQueue()->post([stream = std::move(stream), data = std::move(data), continuation] {
            std::size_t count = 0;
            try {
                count = stream->writeNow(data);
            } catch (...) {
                continuation.resumeThrowing(std::current_exception());
                return;
            }
            continuation.resume(count);
        });
    }
};

Task<std::size_t> AsyncOutputStream::write(Data data) {
    if (data.empty()) co_return 0;
    TaskBase::checkCancellation();
    Submit submit{shared_from_this(), std::move(data)};
    auto count = co_await withCheckedThrowingContinuation<std::size_t>(submit);
    co_return count;
}

std::size_t AsyncOutputStream::writeNow(std::span<const std::uint8_t> data) {
    if (const auto* failed = std::get_if<Failed>(&state_)) std::rethrow_exception(failed->error);
    if (std::holds_alternative<Closed>(state_)) throw AsyncOutputStreamError::closed();
    std::size_t count = 0;
    try {
        count = std::get<Open>(state_).sink->write(data);
    } catch (...) {
        state_ = Failed{std::current_exception()};
        throw;
    }
    if (count == 0) state_ = Closed{};
    return count;
}

}  // namespace quoril::AsyncExtensions
