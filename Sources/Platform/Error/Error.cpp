#include "Platform/Error/Error.hpp"

#include <cstring>

namespace quoril {

Error::Error(std::string domain, std::int64_t code, std::string caseName, UserInfo userInfo,
             std::exception_ptr underlying)
    : domain_(std::move(domain)),
      code_(code),
      caseName_(std::move(caseName)),
      userInfo_(std::move(userInfo)),
      underlying_(std::move(underlying)),
      description_(domain_ + " " + std::to_string(code_) + " " + caseName_) {}

namespace {

const char* cocoaCaseName(CocoaError::Code code) {
    switch (code) {
        case CocoaError::Code::fileNoSuchFile: return "fileNoSuchFile";
        case CocoaError::Code::fileReadNoSuchFile: return "fileReadNoSuchFile";
        case CocoaError::Code::fileWriteUnknown: return "fileWriteUnknown";
        case CocoaError::Code::fileWriteFileExists: return "fileWriteFileExists";
    }
    return "unknown";
}

Error::UserInfo pathInfo(const std::string& path) {
    if (path.empty()) return {};
    return {{"NSFilePath", path}};
}

template <typename Predicate>
bool matches(const std::exception_ptr& error, Predicate predicate) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return predicate(e);
    } catch (...) {
        return false;
    }
}

}  // namespace

Error CocoaError::make(Code code, const std::string& path) {
    return Error(domain, static_cast<std::int64_t>(code), cocoaCaseName(code), pathInfo(path));
}

bool CocoaError::is(const std::exception_ptr& error, Code code) {
    return matches(
        error, [code](const Error& e) { return e.domain() == domain && e.code() == static_cast<std::int64_t>(code); });
}

Error POSIXError::make(int errnoValue, const std::string& path) {
    const char* name = strerrorname_np(errnoValue);
    return Error(domain, errnoValue, name ? name : "unknown", pathInfo(path));
}

CancellationError::CancellationError() : Error("CancellationError", 1, "cancelled") {}

TimeoutError::TimeoutError() : Error("TimeoutError", 1, "timedOut") {}

bool isCancellation(const std::exception_ptr& error) noexcept {
    return matches(error, [](const Error& e) { return dynamic_cast<const CancellationError*>(&e) != nullptr; });
}

std::string errorDescription(const std::exception_ptr& error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

bool isTimeout(const std::exception_ptr& error) noexcept {
    return matches(error, [](const Error& e) { return dynamic_cast<const TimeoutError*>(&e) != nullptr; });
}

}  // namespace quoril
