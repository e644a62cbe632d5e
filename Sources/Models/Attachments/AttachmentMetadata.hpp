#pragma once

#include "JSON/JSON.hpp"
#include "Models/Attachments/AttachmentErrors.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/Hashing.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// The members of an object that are all numbers, each truncated toward zero (the keys refer into the object);
// absent when any member is no number or has no 64-bit integer value. Dimensions and media positions are read
// through it.
std::optional<std::map<std::string_view, std::int64_t>> integerMembers(const JSON& object);

// An image's width and height.
struct Dimensions {
    struct DecodingErrorTraits {
        enum class Case { invalidJSONObject };
        static constexpr const char* errorDomain = "Dimensions.DecodingError";
        static constexpr std::array<std::string_view, 1> caseNames{"invalidJSONObject"};
    };
    using DecodingError = EnumeratedError<DecodingErrorTraits>;

    std::int64_t width = 0;
    std::int64_t height = 0;

    // Reads {"width", "height"} from an object whose members are all numbers (each truncated toward zero);
    // absent when some member is not a number or has no 64-bit integer value (NaN, infinite, out of range).
    // Throws DecodingError when "width" or "height" is missing.
    static std::optional<Dimensions> fromDictionary(const JSON& object);

    friend bool operator==(const Dimensions&, const Dimensions&) = default;
    std::size_t hash() const noexcept { return hashFields(width, height); }
};

// The plain metadata of an attachment, readable by the server: what kind of attachment it is, with a format
// version and, for images, a blur hash, the dimensions and a file extension. The JSON document is the
// record: the typed fields are read from it, every setter writes through it, and unknown members survive.
class AttachmentMetadata {
public:
    struct DecodingErrorTraits {
        enum class Case { invalidJSON, missingVersion, missingType, unsupportedVersion };
        static constexpr const char* errorDomain = "AttachmentMetadata.DecodingError";
        static constexpr std::array<std::string_view, 4> caseNames{"invalidJSON", "missingVersion", "missingType",
                                                                   "unsupportedVersion"};
    };
    using DecodingError = EnumeratedError<DecodingErrorTraits>;

    // What the attachment is; a "type" text that names no kind is kept as unknown with that text.
    class AttachmentType {
    public:
        enum class Case {
            conversation,
            extractedText,
            file,
            icon,
            image,
            job,
            link,
            note,
            lowQualityThumbnail,
            smartDocument,
            thumbnail,
            video,
            videoPreview,
            unknown,
        };

        // A named kind (Case::unknown gives an unknown kind with the empty text).
        AttachmentType(Case kind);  // NOLINT(google-explicit-constructor): the kinds read as values
        // Never fails: exact, case-sensitive match of the thirteen texts, else unknown holding the text.
        static AttachmentType fromRawValue(std::string_view text);

        Case kind() const noexcept { return kind_; }
        std::string_view rawValue() const noexcept;

        friend bool operator==(const AttachmentType&, const AttachmentType&) = default;
        std::size_t hash() const noexcept;

    private:
        AttachmentType(Case kind, std::string unknownText) : kind_(kind), unknownText_(std::move(unknownText)) {}

        Case kind_;
        std::string unknownText_;  // only for unknown
    };

    // Reads a document. Check order: an object (invalidJSON), a numeric "version" (missingVersion), a version
    // of at least 2 (unsupportedVersion), a text "type" (missingType). Optional members that do not read are
    // absent in the typed fields and kept as they are in the document.
    explicit AttachmentMetadata(const JSON& value);
    // A new document: "version" and "type", then "blur_hash", "dimensions" and "file_extension" when given.
    AttachmentMetadata(std::int64_t version, AttachmentType type, std::optional<std::string> blurHash,
                       std::optional<Dimensions> dimensions, std::optional<std::string> fileExtension);

    const JSON& json() const noexcept { return json_; }
    std::int64_t version() const noexcept { return version_; }
    const std::optional<std::string>& blurHash() const noexcept { return blurHash_; }
    const std::optional<Dimensions>& dimensions() const noexcept { return dimensions_; }
    const AttachmentType& type() const noexcept { return type_; }
    const std::optional<std::string>& fileExtension() const noexcept { return fileExtension_; }

    // Each setter also writes its member; absent removes the member.
    void setVersion(std::int64_t version);
    void setType(AttachmentType type);
    void setBlurHash(std::optional<std::string> blurHash);
    void setDimensions(std::optional<Dimensions> dimensions);
    void setFileExtension(std::optional<std::string> fileExtension);

    // The clients' free-form "unstable" object (an empty object when there is none), and its members.
    JSON unstable() const;
    void setUnstable(JSON unstable);
    std::optional<std::string> unstableText(std::string_view key) const;
    std::optional<std::int64_t> unstableInteger(std::string_view key) const;

    // Coded form: the document. Reading refuses anything but an object ("Expected JSON object"), and reads
    // the older form {"dictionary": {...}} when the object itself does not read.
    static AttachmentMetadata fromJSON(const JSON& value, const CodingPath& codingPath = {});
    JSON toJSON() const;

    // By the document alone.
    friend bool operator==(const AttachmentMetadata& left, const AttachmentMetadata& right) noexcept {
        return left.json_ == right.json_;
    }
    std::size_t hash() const noexcept { return json_.hash(); }

private:
    JSON json_;
    std::int64_t version_ = 0;
    std::optional<std::string> blurHash_;
    std::optional<Dimensions> dimensions_;
    AttachmentType type_{AttachmentType::Case::unknown};
    std::optional<std::string> fileExtension_;
};

}  // namespace quoril::Models
