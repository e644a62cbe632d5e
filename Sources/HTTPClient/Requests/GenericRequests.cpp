#include "HTTPClient/Requests/GenericRequests.hpp"

#include "HTTPClient/Requests/StringHeaderFields.hpp"

#include <chrono>

namespace quoril::HTTPClient::GenericRequests {

namespace {

Net::Request probe(const URL& url, std::string method) {
    auto request = requestForURL(url);
    request.method = std::move(method);
    request.idleTimeout = std::chrono::seconds(5);
    request.totalTimeout = std::chrono::seconds(5);
    return request;
}

// A head from a response with a MIME type whose uniform type is data.
std::optional<HTTPClient::Head> headOf(const URLResponse& response) {
    if (!response.http || !response.mimeType) return std::nullopt;
    auto type = UTTypeExtensions::UTType::fromMIMEType(*response.mimeType);
    if (!type || !type->conforms(UTTypeExtensions::UTType::data())) return std::nullopt;
    return HTTPClient::Head(std::move(*type), response.expectedContentLength,
                            stringHeaderFields(response.http->headers));
}

}  // namespace

Net::Request requestForURL(const URL& url) {
    Net::Request request;
    request.url = url.absoluteString();
    request.followRedirects = true;
    return request;
}

Task<std::optional<HTTPClient::Head>> headFromURL(std::shared_ptr<URLSession> shared, URL url) {
    std::optional<URLResponse> head;
    try {
        auto asking = shared->data(probe(url, "HEAD"));
        auto answer = co_await std::move(asking);
        head = std::move(answer.second);
    } catch (...) {
        head.reset();
    }
    if (!head || !head->http) co_return std::nullopt;
    const long status = head->http->statusCode;
    if (status == 200) co_return headOf(*head);
    if (status < 400 || status > 499) co_return std::nullopt;

    // HEAD refused: only the GET's response head is awaited; its body is dropped unread, which ends the transfer.
    std::optional<URLResponse> fallback;
    try {
        auto asking = shared->bytes(probe(url, "GET"));
        auto answer = co_await std::move(asking);
        fallback = std::move(answer.second);
    } catch (...) {
        fallback.reset();
    }
    if (!fallback || !fallback->http || fallback->http->statusCode < 200 || fallback->http->statusCode > 299)
        co_return std::nullopt;
    co_return headOf(*fallback);
}

}  // namespace quoril::HTTPClient::GenericRequests
