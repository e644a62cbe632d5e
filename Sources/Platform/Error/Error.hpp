#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace quoril {

// The one error type of the system: a domain, a numeric code and the name of the case it stands for,
// with an optional underlying error and texts for the user. Module errors derive from it.
class Error : public std::exception {
public:
    using UserInfo = std::map<std::string, std::string>;

    Error(std::string domain, std::int64_t code, std::string caseName, UserInfo userInfo = {},
          std::exception_ptr underlying = nullptr);

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }
    const std::string& caseName() const noexcept { return caseName_; }
    const UserInfo& userInfo() const noexcept { return userInfo_; }
    const std::exception_ptr& underlying() const noexcept { return underlying_; }

    // "domain code caseName": never carries user data, so it is safe to log.
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string domain_;
    std::int64_t code_;
    std::string caseName_;
    UserInfo userInfo_;
    std::exception_ptr underlying_;
    std::string description_;
};

// A module error whose cases form an enumeration; the enumerator's value is the code.
template <typename CaseType>
class CaseError : public Error {
public:
    using Case = CaseType;

    CaseError(std::string domain, Case errorCase, std::string caseName, UserInfo userInfo = {},
              std::exception_ptr underlying = nullptr)
        : Error(std::move(domain), static_cast<std::int64_t>(errorCase), std::move(caseName), std::move(userInfo),
                std::move(underlying)),
          errorCase_(errorCase) {}

    Case errorCase() const noexcept { return errorCase_; }

private:
    Case errorCase_;
};

// The file-error codes of the Cocoa domain that the file layer reports.
namespace CocoaError {
inline constexpr const char* domain = "NSCocoaErrorDomain";
enum class Code : std::int64_t {
    fileNoSuchFile = 4,
    fileReadNoSuchFile = 260,
    fileWriteUnknown = 512,
    fileWriteFileExists = 516,
};
// The path goes into the user info under "NSFilePath".
Error make(Code code, const std::string& path = {});
bool is(const std::exception_ptr& error, Code code);
}  // namespace CocoaError

namespace POSIXError {
inline constexpr const char* domain = "NSPOSIXErrorDomain";
// An error for the errno value, named after the errno symbol ("ENOENT").
Error make(int errnoValue, const std::string& path = {});
}  // namespace POSIXError

// A task or operation that stopped because it was cancelled.
class CancellationError : public Error {
public:
    CancellationError();
};

// Something that did not happen in time.
class TimeoutError : public Error {
public:
    TimeoutError();
};

bool isCancellation(const std::exception_ptr& error) noexcept;
// The thrown value's what(), or "unknown error" for a value that is no std::exception or for none, for log lines.
std::string errorDescription(const std::exception_ptr& error);
bool isTimeout(const std::exception_ptr& error) noexcept;

}  // namespace quoril
