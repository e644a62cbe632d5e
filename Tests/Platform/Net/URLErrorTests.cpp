#include "Platform/Net/URLError.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace quoril::Net {
namespace {

TEST(URLError, LibcurlResultsMapToThePinnedCodes) {
    using Code = URLError::Code;
    const std::pair<CURLcode, std::int64_t> table[] = {
        {CURLE_OPERATION_TIMEDOUT, -1001},   {CURLE_COULDNT_RESOLVE_HOST, -1003},
        {CURLE_COULDNT_CONNECT, -1004},      {CURLE_SEND_ERROR, -1005},
        {CURLE_RECV_ERROR, -1005},           {CURLE_GOT_NOTHING, -1005},
        {CURLE_PARTIAL_FILE, -1005},         {CURLE_HTTP2, -1005},
        {CURLE_HTTP2_STREAM, -1005},         {CURLE_URL_MALFORMAT, -1002},
        {CURLE_UNSUPPORTED_PROTOCOL, -1002}, {CURLE_TOO_MANY_REDIRECTS, -1007},
        {CURLE_SSL_CONNECT_ERROR, -1200},    {CURLE_PEER_FAILED_VERIFICATION, -1202},
        {CURLE_ABORTED_BY_CALLBACK, -999},   {CURLE_WRITE_ERROR, -3003},
        {CURLE_OUT_OF_MEMORY, -1},
    };
    for (auto [result, code] : table) {
        EXPECT_EQ(static_cast<std::int64_t>(URLError::codeForCurlResult(result)), code) << curl_easy_strerror(result);
    }
    auto error = URLError::make(Code::timedOut, "no bytes for 60 s");
    EXPECT_EQ(error.domain(), "NSURLErrorDomain");
    EXPECT_EQ(error.caseName(), "timedOut");
    EXPECT_EQ(error.userInfo().at("NSLocalizedDescription"), "no bytes for 60 s");
    EXPECT_TRUE(URLError::is(std::make_exception_ptr(error), Code::timedOut));
    EXPECT_FALSE(URLError::is(std::make_exception_ptr(error), Code::cancelled));
}

}  // namespace
}  // namespace quoril::Net
