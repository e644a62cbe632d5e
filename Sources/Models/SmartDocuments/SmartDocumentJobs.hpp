#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// A job for a model that runs on this Mac.
struct SmartDocumentNeedingLocalLLM {
    // Stored as JSON text; "userInput" is the one camel-case key.
    struct Metadata {
        std::int64_t version = 1;
        LocalModel model;
        SmartDocument::UserInput userInput;
        Identifier messageID;
        std::optional<Identifier> assistantOutputID;
        // The custom prompt's text, or "DEFAULT_SYSTEM_PROMPT".
        std::string systemPrompt;
        std::optional<std::string> customPrompt;

        bool hasLegacyDefaultSystemPrompt() const noexcept;
        JSON toJSON() const;
        static Metadata fromJSON(const JSON& value);
        std::string json() const { return toJSON().encode(); }
        static Metadata fromJSONText(std::string_view text);
        friend bool operator==(const Metadata&, const Metadata&) = default;
        std::size_t hash() const noexcept;
    };

    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    Metadata metadata;
    std::optional<std::string> streamingContent;
    std::int64_t attemptCount = 0;
    Date createdAt;

    friend bool operator==(const SmartDocumentNeedingLocalLLM&, const SmartDocumentNeedingLocalLLM&) = default;
    std::size_t hash() const noexcept;
};

// A job that another Mac of the account, one that offers its models, is to answer.
struct SmartDocumentNeedingRemoteProcessing {
    struct Metadata {
        std::int64_t version = 1;
        SmartDocument::Provider provider;
        SmartDocument::UserInput userInput;
        Identifier messageID;
        std::optional<Identifier> assistantOutputID;
        std::string systemPrompt;
        std::optional<std::string> customPrompt;

        bool hasLegacyDefaultSystemPrompt() const noexcept;
        JSON toJSON() const;
        static Metadata fromJSON(const JSON& value);
        std::string json() const { return toJSON().encode(); }
        static Metadata fromJSONText(std::string_view text);
        friend bool operator==(const Metadata&, const Metadata&) = default;
        std::size_t hash() const noexcept;
    };

    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    Identifier targetDeviceID;
    Metadata metadata;
    std::optional<std::string> streamingContent;
    std::int64_t attemptCount = 0;
    Date createdAt;

    friend bool operator==(const SmartDocumentNeedingRemoteProcessing&,
                           const SmartDocumentNeedingRemoteProcessing&) = default;
    std::size_t hash() const noexcept;
};

// The latest state of a turn that another Mac answers and streams to this device, with the key of the
// conversation's attachment. The key never appears in the description.
struct StreamingRemoteTurn {
    Identifier turnID;
    Identifier attachmentID;
    // The attachment's 32-byte secret-box key.
    Data encryptionKey;
    // The turn's JSON text as received and opened; each message replaces it.
    std::optional<std::string> turnData;
    Date updatedAt;

    bool hasTurnData() const noexcept { return turnData.has_value(); }
    // The turn read from turnData with a plain coder (dates as seconds since 2001-01-01); none when absent
    // or unreadable.
    std::optional<SmartDocument::Turn> turn() const;
    std::string description() const;

    friend bool operator==(const StreamingRemoteTurn&, const StreamingRemoteTurn&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
