#include "HTTPClient/Requests/BinaryTransferRequests.hpp"

#include <chrono>

namespace quoril::HTTPClient::BinaryTransferRequests {

namespace {

Net::Request deviceRequest(std::string method, const URL& url, const Identifier& deviceID, const std::string& nonce) {
    Net::Request request;
    request.method = std::move(method);
    request.url = url.absoluteString();
    request.idleTimeout = std::chrono::seconds(60);
    request.headers = {{"X-Velmora-Device-ID", deviceID.description()}, {"X-Velmora-Nonce", nonce}};
    return request;
}

}  // namespace

Net::Request download(const URL& apiBaseURL, const Identifier& deviceID, const Identifier& attachmentID,
                      const std::string& nonce) {
    const auto url = apiBaseURL.appendingPathComponent("binary/api/user/" + deviceID.pathComponent() + "/downloads/" +
                                                       attachmentID.pathComponent());
    return deviceRequest("GET", url, deviceID, nonce);
}

Net::Request upload(const URL& uploadBaseURL, const Identifier& deviceID, const std::filesystem::path& bodyFile,
                    const std::string& nonce) {
    const auto url = uploadBaseURL.appendingPathComponent("binary/api/user/" + deviceID.pathComponent());
    auto request = deviceRequest("PUT", url, deviceID, nonce);
    request.headers.emplace_back("Content-Type", contentType);
    request.body = bodyFile;
    return request;
}

}  // namespace quoril::HTTPClient::BinaryTransferRequests
