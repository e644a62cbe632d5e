#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/AttachmentErrors.hpp"
#include "Models/AttachmentViewingPosition.hpp"
#include "Models/DecodingError.hpp"
#include "Models/IntegrationData.hpp"
#include "Models/OpenGraphMetadata.hpp"
#include "Platform/Foundation/URL.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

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

    // Requires an object (invalidJSON) with a numeric "version" (missingVersion).
    explicit AttachmentEncryptedMetadata(const JSON& value);

    static AttachmentEncryptedMetadata extractedText(std::string text, std::string source);
    static AttachmentEncryptedMetadata file(std::string name);
    static AttachmentEncryptedMetadata note(std::string name, std::string text);
    // "host" is the given host, else the URL's; a URL without a host gets no "host" (and reads as unknown).
    static AttachmentEncryptedMetadata link(const URL& url, std::optional<std::string> host,
                                            const std::optional<OpenGraphMetadata>& og,
                                            const std::optional<IntegrationData>& integration);

    const JSON& json() const noexcept { return json_; }
    // The "version" number truncated toward zero; 0 for a number with no 64-bit integer value.
    std::int64_t version() const noexcept { return json_.intValue("version").value_or(0); }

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
    void setDevicePosition(const Identifier& deviceID, std::string_view key, JSON position);
    const JSON* devicePosition(const Identifier& deviceID, std::string_view key) const;

    JSON json_;
};

}  // namespace quoril::Models
