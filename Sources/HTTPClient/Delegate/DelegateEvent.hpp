#pragma once

#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/Errors/HTTPErrorResponse.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::HTTPClient {

// What a URL-session delegate reports about a transfer. Every transfer event carries the identifier of the
// transfer's in-progress record, not that of the attachment or the queued row.
struct DelegateEvent {
    struct DidDownloadBytes {
        Identifier inProgressID;
        std::int64_t totalBytesReceived = 0;
        std::int64_t totalBytesExpectedToReceive = 0;
        bool operator==(const DidDownloadBytes&) const = default;
    };
    struct DidFailDownload {
        Identifier inProgressID;
        HTTPClientError error;
        // What arrived of the response body, as text.
        std::optional<std::string> receivedText;
        bool operator==(const DidFailDownload&) const = default;
    };
    struct DidFinishDownload {
        Identifier inProgressID;
        std::filesystem::path location;
        bool operator==(const DidFinishDownload&) const = default;
    };
    struct DidDownloadModelBytes {
        Models::LocalModel model;
        std::int64_t totalBytesReceived = 0;
        std::int64_t totalBytesExpectedToReceive = 0;
        bool operator==(const DidDownloadModelBytes&) const = default;
    };
    struct DidFailModelDownload {
        Models::LocalModel model;
        HTTPClientError error;
        std::optional<std::string> receivedText;
        bool operator==(const DidFailModelDownload&) const = default;
    };
    struct DidFinishModelDownload {
        Models::LocalModel model;
        bool operator==(const DidFinishModelDownload&) const = default;
    };
    struct DidUploadBytes {
        Identifier inProgressID;
        std::int64_t totalBytesSent = 0;
        std::int64_t totalBytesExpectedToSend = 0;
        bool operator==(const DidUploadBytes&) const = default;
    };
    struct DidFailUpload {
        Identifier inProgressID;
        HTTPClientError error;
        std::optional<HTTPErrorResponse> errorResponse;
        bool operator==(const DidFailUpload&) const = default;
    };
    struct DidFinishUpload {
        Identifier inProgressID;
        bool operator==(const DidFinishUpload&) const = default;
    };
    struct DidUploadSmartDocumentBytes {
        Identifier inProgressID;
        std::int64_t totalBytesSent = 0;
        std::int64_t totalBytesExpectedToSend = 0;
        bool operator==(const DidUploadSmartDocumentBytes&) const = default;
    };
    struct DidFailSmartDocumentUpload {
        Identifier inProgressID;
        HTTPClientError error;
        std::optional<HTTPErrorResponse> errorResponse;
        bool operator==(const DidFailSmartDocumentUpload&) const = default;
    };
    struct DidFinishSmartDocumentUpload {
        Identifier inProgressID;
        // The whole response body.
        Data body;
        bool operator==(const DidFinishSmartDocumentUpload&) const = default;
    };
    struct DidReceiveSmartDocumentStreamChunk {
        Identifier inProgressID;
        std::string text;
        bool operator==(const DidReceiveSmartDocumentStreamChunk&) const = default;
    };
    struct DidFinishEventsForBackgroundSession {
        bool operator==(const DidFinishEventsForBackgroundSession&) const = default;
    };

    using Value =
        std::variant<DidDownloadBytes, DidFailDownload, DidFinishDownload, DidDownloadModelBytes, DidFailModelDownload,
                     DidFinishModelDownload, DidUploadBytes, DidFailUpload, DidFinishUpload,
                     DidUploadSmartDocumentBytes, DidFailSmartDocumentUpload, DidFinishSmartDocumentUpload,
                     DidReceiveSmartDocumentStreamChunk, DidFinishEventsForBackgroundSession>;

    Value value;

    template <typename Payload>
    const Payload* as() const noexcept {
        return std::get_if<Payload>(&value);
    }

    // The case's name ("didFailUpload"), without its payload: safe to log.
    std::string_view description() const noexcept;
    std::optional<Identifier> inProgressDownloadID() const;
    std::optional<Identifier> inProgressUploadID() const;
    std::optional<Identifier> inProgressSmartDocumentUploadID() const;
    // No delegate event concerns a device.
    std::optional<Identifier> currentDeviceID() const { return std::nullopt; }

    bool operator==(const DelegateEvent&) const = default;
};

}  // namespace quoril::HTTPClient
