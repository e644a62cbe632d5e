#pragma once

#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <exception>
#include <string>

namespace quoril::Net {

// The URL-loading errors the rest of the system recognises, in the platform's "NSURLErrorDomain" numbering.
namespace URLError {
inline constexpr const char* domain = "NSURLErrorDomain";

enum class Code : std::int64_t {
    unknown = -1,
    cancelled = -999,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    httpTooManyRedirects = -1007,
    resourceUnavailable = -1008,
    notConnectedToInternet = -1009,
    dataLengthExceedsMaximum = -1103,
    cannotCreateFile = -3000,
    cannotWriteToFile = -3003,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
};

// The message goes into the user info under "NSLocalizedDescription".
Error make(Code code, const std::string& message = {});
// The code a libcurl result stands for (CURLcode as an integer); every failure not listed is unknown.
Code codeForCurlResult(int curlResult);
bool is(const std::exception_ptr& error, Code code);
}  // namespace URLError

}  // namespace quoril::Net
