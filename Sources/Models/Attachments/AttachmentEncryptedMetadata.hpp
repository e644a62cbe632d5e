#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Attachments/AttachmentErrors.hpp"
#include "Models/Attachments/AttachmentLink.hpp"
#include "Models/Attachments/AttachmentViewingPosition.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Accounts/IntegrationData.hpp"
#include "Models/Spaces/OpenGraphMetadata.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Platform/Foundation/URL.hpp"

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::Models {

// What an attachment's sealed metadata describes, read from its document.
class AttachmentEncryptedMetadataType {
public:
    enum class Case { conversation, extractedText, file, job, link, note, smartDocument, unknown };

    struct Conversation {
        SmartDocument document;
        std::optional<AttachmentTarget> target;
        friend bool operator==(const Conversation&, const Conversation&) = default;
    };
    struct ExtractedText {
        std::string text;
        std::string source;
        friend bool operator==(const ExtractedText&, const ExtractedText&) = default;
    };
    struct File {
        std::string name;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Job {
        SmartDocument document;
        friend bool operator==(const Job&, const Job&) = default;
    };
    struct Link {
        URL url;
        std::optional<std::string> host;
        std::optional<OpenGraphMetadata> og;
        std::optional<IntegrationData> integration;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct Note {
        std::string name;
        std::string text;
        friend bool operator==(const Note&, const Note&) = default;
    };
    struct Brainstorm {
        SmartDocument document;
        friend bool operator==(const Brainstorm&, const Brainstorm&) = default;
    };
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Value = std::variant<Conversation, ExtractedText, File, Job, Link, Note, Brainstorm, Unknown>;

    // Any case's payload, or a Value.
    template <typename Payload>
    requires std::constructible_from<Value, Payload> AttachmentEncryptedMetadataType(Payload payload)
        : value_(std::move(payload)) {}  // NOLINT: cases read as values

    // Reads the kind and its members; throws AttachmentEncryptedMetadata::DecodingError, or the coder's error
    // for a smart document or target that does not decode.
    static AttachmentEncryptedMetadataType fromJSON(const JSON& document);

    Case kind() const noexcept { return static_cast<Case>(value_.index()); }
    const Value& value() const noexcept { return value_; }
    // The payloads refer into the value, so a temporary's cannot be taken.
    template <typename Payload>
    const Payload* as() const& noexcept {
        return std::get_if<Payload>(&value_);
    }
    template <typename Payload>
    const Payload* as() const&& = delete;
    // The smart document of a conversation, job or brainstorm.
    const SmartDocument* smartDocument() const& noexcept;
    const SmartDocument* smartDocument() const&& = delete;
    // "conversation", "extracted_text", "file", "job", "link", "note", "smart_document", "unknown".
    std::string_view description() const noexcept;

    friend bool operator==(const AttachmentEncryptedMetadataType&, const AttachmentEncryptedMetadataType&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

// The sealed description of an attachment, which only the account's devices can read: a file's name, a
// note's name and text, a link's address and its Open Graph and integration data, extracted text, or a whole
// smart document. One JSON object: what kind of content it describes is read from it on demand, and only
// the per-device viewing positions change it in place.
class AttachmentEncryptedMetadata {
public:
    struct DecodingErrorTraits {
        enum class Case {
            invalidExtractedText,
            invalidFile,
            invalidJSON,
            invalidLink,
            invalidNote,
            invalidSmartDocument,
            missingType,
            missingVersion,
        };
        static constexpr const char* errorDomain = "AttachmentEncryptedMetadata.DecodingError";
        static constexpr std::array<std::string_view, 8> caseNames{
            "invalidExtractedText", "invalidFile",          "invalidJSON", "invalidLink",
            "invalidNote",          "invalidSmartDocument", "missingType", "missingVersion"};
    };
    using DecodingError = EnumeratedError<DecodingErrorTraits>;

    // Requires an object (invalidJSON) with a numeric "version" (missingVersion). A document of a job, smart
    // document or conversation is brought to the coded smart document's form (the decoder's error when its
    // body is no smart document), keeping "version", "type" and "target"; other members are dropped.
    explicit AttachmentEncryptedMetadata(const JSON& value);
    // A document already in the coded smart document's form: json() of another value, changed only in ways
    // that keep that form (an element written by a record's own toJSON()). Skips the normalizing pass, which
    // reads and writes the whole document.
    static AttachmentEncryptedMetadata fromNormalizedJSON(JSON value);

    static AttachmentEncryptedMetadata extractedText(std::string text, std::string source);
    static AttachmentEncryptedMetadata file(std::string name);
    static AttachmentEncryptedMetadata note(std::string name, std::string text);
    // "host" is the given host, else the URL's; a URL without a host gets no "host" (and reads as unknown).
    static AttachmentEncryptedMetadata link(const URL& url, std::optional<std::string> host,
                                            const std::optional<OpenGraphMetadata>& og,
                                            const std::optional<IntegrationData>& integration);
    static AttachmentEncryptedMetadata job(const SmartDocument& document);
    static AttachmentEncryptedMetadata smartDocument(const SmartDocument& document);
    static AttachmentEncryptedMetadata conversation(const SmartDocument& document,
                                                    const std::optional<AttachmentTarget>& target);

    const JSON& json() const noexcept { return json_; }
    // The "version" number truncated toward zero; 0 for a number with no 64-bit integer value.
    std::int64_t version() const noexcept { return json_.intValue("version").value_or(0); }
    // The kind read afresh from the document on every call; a document that does not read is unknown.
    AttachmentEncryptedMetadataType type() const;

    bool isNote() const { return type().kind() == AttachmentEncryptedMetadataType::Case::note; }
    bool isBrainstorm() const { return type().kind() == AttachmentEncryptedMetadataType::Case::smartDocument; }
    bool isConversation() const { return type().kind() == AttachmentEncryptedMetadataType::Case::conversation; }
    bool isJob() const { return type().kind() == AttachmentEncryptedMetadataType::Case::job; }
    // A link to a Figma, GitHub or Slack integration URL; a Slack one.
    bool isSupportedIntegration() const;
    bool isChatIntegration() const;

    // A top-level member by name, when it is of that kind (a number truncated toward zero).
    std::optional<std::string> text(std::string_view name) const;
    std::optional<std::int64_t> integer(std::string_view name) const;
    std::optional<JSON> dictionary(std::string_view name) const;

    // One device's viewing positions, under "unstable" → the device identifier's text. Reading gives absent
    // for anything that does not read; writing absent stores null, and a write changes nothing where
    // "unstable" or the device's entry exists and is not an object. Other members are kept.
    std::optional<MediaTimestamp> mediaTimestamp(const Identifier& deviceID) const;
    void setMediaTimestamp(const std::optional<MediaTimestamp>& timestamp, const Identifier& deviceID);
    std::optional<PageDestination> pageDestination(const Identifier& deviceID) const;
    void setPageDestination(const std::optional<PageDestination>& destination, const Identifier& deviceID);

    // Coded form: the document. Reading refuses anything but an object ("Expected JSON object") and reads the
    // older form {"dictionary": {...}} when the object itself does not read.
    static AttachmentEncryptedMetadata fromJSON(const JSON& value, const CodingPath& codingPath = {});
    JSON toJSON() const;

    friend bool operator==(const AttachmentEncryptedMetadata& left, const AttachmentEncryptedMetadata& right) noexcept {
        return left.json_ == right.json_;
    }
    std::size_t hash() const noexcept { return json_.hash(); }

private:
    struct Normalized {};
    AttachmentEncryptedMetadata(Normalized, JSON value) : json_(std::move(value)) {}
    void setDevicePosition(const Identifier& deviceID, std::string_view key, JSON position);
    const JSON* devicePosition(const Identifier& deviceID, std::string_view key) const;

    JSON json_;
};

}  // namespace quoril::Models
