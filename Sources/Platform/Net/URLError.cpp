#include "Platform/Net/URLError.hpp"

#include <curl/curl.h>

namespace quoril::Net::URLError {

namespace {
const char* caseName(Code code) {
    switch (code) {
        case Code::unknown: return "unknown";
        case Code::cancelled: return "cancelled";
        case Code::timedOut: return "timedOut";
        case Code::unsupportedURL: return "unsupportedURL";
        case Code::cannotFindHost: return "cannotFindHost";
        case Code::cannotConnectToHost: return "cannotConnectToHost";
        case Code::networkConnectionLost: return "networkConnectionLost";
        case Code::httpTooManyRedirects: return "httpTooManyRedirects";
        case Code::resourceUnavailable: return "resourceUnavailable";
        case Code::notConnectedToInternet: return "notConnectedToInternet";
        case Code::dataLengthExceedsMaximum: return "dataLengthExceedsMaximum";
        case Code::cannotCreateFile: return "cannotCreateFile";
        case Code::cannotWriteToFile: return "cannotWriteToFile";
        case Code::secureConnectionFailed: return "secureConnectionFailed";
        case Code::serverCertificateUntrusted: return "serverCertificateUntrusted";
    }
    return "unknown";
}
}  // namespace

Error make(Code code, const std::string& message) {
    Error::UserInfo userInfo;
    if (!message.empty()) userInfo["NSLocalizedDescription"] = message;
    return Error(domain, static_cast<std::int64_t>(code), caseName(code), std::move(userInfo));
}

Code codeForCurlResult(int curlResult) {
    switch (static_cast<CURLcode>(curlResult)) {
        case CURLE_OPERATION_TIMEDOUT: return Code::timedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return Code::cannotFindHost;
        case CURLE_COULDNT_CONNECT: return Code::cannotConnectToHost;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_WEIRD_SERVER_REPLY: return Code::networkConnectionLost;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return Code::unsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS: return Code::httpTooManyRedirects;
        case CURLE_SSL_CONNECT_ERROR: return Code::secureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: return Code::serverCertificateUntrusted;
        case CURLE_ABORTED_BY_CALLBACK: return Code::cancelled;
        case CURLE_WRITE_ERROR: return Code::cannotWriteToFile;
        default: return Code::unknown;
    }
}

bool is(const std::exception_ptr& error, Code code) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.domain() == domain && e.code() == static_cast<std::int64_t>(code);
    } catch (...) {
        return false;
    }
}

}  // namespace quoril::Net::URLError
