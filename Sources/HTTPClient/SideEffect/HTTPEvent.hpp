#pragma once

#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/Errors/HTTPErrorResponse.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/SmartDocuments/SmartDocumentTurnState.hpp"
#include "Models/SmartDocuments/SmartDocumentUpload.hpp"

#include <optional>
#include <string>
#include <variant>

namespace quoril::HTTPClient {

// What the HTTP side effect tells the store about transfers that the database does not show: failures the user
// must see, a scheduled retry of an AI turn, and streamed answer text as it arrives.
struct HTTPEvent {
    struct DidFailDownload {
        Identifier attachmentID;
        HTTPClientError error;
        bool operator==(const DidFailDownload&) const = default;
    };
    struct DidFailToCleanTerminatedTasks {
        PlatformError error;
        bool operator==(const DidFailToCleanTerminatedTasks&) const = default;
    };
    struct DidFailToUploadToMissingSpace {
        Identifier uploadID;
        bool operator==(const DidFailToUploadToMissingSpace&) const = default;
    };
    struct DidFailUpload {
        Identifier attachmentID;
        HTTPClientError error;
        bool operator==(const DidFailUpload&) const = default;
    };
    struct DidFailSmartDocumentUpload {
        // Present only when the error body marks a refusal for context length or rate limiting.
        std::optional<Models::SmartDocumentUpload> upload;
        Identifier attachmentID;
        Identifier messageID;
        Models::SmartDocument::Provider provider;
        HTTPClientError error;
        std::optional<HTTPErrorResponse> errorResponse;
        bool operator==(const DidFailSmartDocumentUpload&) const = default;
    };
    struct DidScheduleSmartDocumentUploadRetry {
        Identifier attachmentID;
        Identifier messageID;
        Models::SmartDocument::TurnRetry retry;
        bool operator==(const DidScheduleSmartDocumentUploadRetry&) const = default;
    };
    struct DidReceiveSmartDocumentStreamChunk {
        Identifier attachmentID;
        std::string text;
        bool operator==(const DidReceiveSmartDocumentStreamChunk&) const = default;
    };

    using Value = std::variant<DidFailDownload, DidFailToCleanTerminatedTasks, DidFailToUploadToMissingSpace,
                               DidFailUpload, DidFailSmartDocumentUpload, DidScheduleSmartDocumentUploadRetry,
                               DidReceiveSmartDocumentStreamChunk>;

    Value value;

    template <typename Payload>
    const Payload* as() const noexcept {
        return std::get_if<Payload>(&value);
    }

    bool operator==(const HTTPEvent&) const = default;
};

}  // namespace quoril::HTTPClient
