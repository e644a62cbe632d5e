#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/SmartDocuments/SmartDocumentTurnState.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// A network generation job: who answers, what is answered, with which prompts and limits, and the retry
// that waits, if any. Stored as JSON text; "userInput" is the one camel-case key.
struct SmartDocumentUploadMetadata {
    std::int64_t version = 1;
    SmartDocument::Provider provider;
    SmartDocument::UserInput userInput;
    Identifier messageID;
    std::optional<Identifier> assistantOutputID;
    // The custom prompt's text, or "DEFAULT_SYSTEM_PROMPT".
    std::string systemPrompt;
    std::optional<std::string> customPrompt;
    std::optional<std::int64_t> maxWordCount;
    std::optional<URL> lmStudioBaseURL;
    std::optional<URL> ollamaBaseURL;
    std::optional<bool> requiresExposedMacTools;
    std::optional<SmartDocument::TurnRetry> retry;

    // Exactly "DEFAULT_SYSTEM_PROMPT".
    bool hasLegacyDefaultSystemPrompt() const noexcept;

    JSON toJSON() const;
    static SmartDocumentUploadMetadata fromJSON(const JSON& value);
    // The stored text, written with sorted keys; reading fails with DecodingError.
    std::string json() const { return toJSON().encode(); }
    static SmartDocumentUploadMetadata fromJSONText(std::string_view text);

    friend bool operator==(const SmartDocumentUploadMetadata&, const SmartDocumentUploadMetadata&) = default;
    std::size_t hash() const noexcept;
};

// A queued upload: the file of the encoded request body, the job, and the response once it came back.
struct SmartDocumentUpload {
    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    SmartDocumentUploadMetadata metadata;
    // Below the base directory of the file layout.
    std::string relativePath;
    std::int64_t totalByteSize = 0;
    Date createdAt;
    std::optional<Data> responseData;

    // Not sent before the retry's time: ready when there is no retry or `now` is not earlier than it.
    bool isReady(Date now) const noexcept { return !metadata.retry || now >= metadata.retry->nextAttemptAt; }

    friend bool operator==(const SmartDocumentUpload&, const SmartDocumentUpload&) = default;
    std::size_t hash() const noexcept;
};

// An upload being sent: bytes gone out and the answer streamed back so far.
struct InProgressSmartDocumentUpload {
    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    Identifier uploadID;
    SmartDocumentUploadMetadata metadata;
    std::string relativePath;
    std::int64_t uploadedBytes = 0;
    std::int64_t totalByteSize = 0;
    // Absent until the first chunk; absent and empty are kept apart.
    std::optional<std::string> streamingContent;
    Date createdAt;

    // A fresh record (new 16-byte identifier, nothing sent or streamed) for a transfer that begins at `date`.
    static InProgressSmartDocumentUpload make(const SmartDocumentUpload& upload, Date date);

    friend bool operator==(const InProgressSmartDocumentUpload&, const InProgressSmartDocumentUpload&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
