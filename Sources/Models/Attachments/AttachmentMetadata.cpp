#include "Models/Attachments/AttachmentMetadata.hpp"

#include "Models/Coding/EnumTable.hpp"
#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Coding/JSONObject.hpp"

namespace quoril::Models {
namespace {

using Kind = AttachmentMetadata::AttachmentType::Case;

constexpr EnumTable<Kind, 13> kindTable{{{
    {Kind::conversation, "conversation"},
    {Kind::extractedText, "extracted_text"},
    {Kind::file, "file"},
    {Kind::icon, "icon"},
    {Kind::image, "image"},
    {Kind::job, "job"},
    {Kind::link, "link"},
    {Kind::note, "note"},
    {Kind::lowQualityThumbnail, "lq_thumbnail"},
    {Kind::smartDocument, "smart_document"},
    {Kind::thumbnail, "thumbnail"},
    {Kind::video, "video"},
    {Kind::videoPreview, "video_preview"},
}}};

JSON dimensionsJSON(const Dimensions& dimensions) {
    return JSON::dictionary({{"width", dimensions.width}, {"height", dimensions.height}});
}

// A present text, or the member removed.
void writeText(JSON& json, std::string_view key, const std::optional<std::string>& text) {
    if (text)
        json.set(key, *text);
    else
        json.removeValue(key);
}

}  // namespace

std::optional<std::map<std::string_view, std::int64_t>> integerMembers(const JSON& object) {
    const JSON::Dictionary* members = object.dictionaryValue();
    if (!members) return std::nullopt;
    std::map<std::string_view, std::int64_t> integers;
    for (const auto& [key, value] : *members) {
        // A number without a 64-bit integer value never reaches a conversion.
        auto integer = value.integerValue();
        if (!integer) return std::nullopt;
        integers.emplace(key, *integer);
    }
    return integers;
}

std::optional<Dimensions> Dimensions::fromDictionary(const JSON& object) {
    auto integers = integerMembers(object);
    if (!integers) return std::nullopt;
    auto width = integers->find("width");
    auto height = integers->find("height");
    if (width == integers->end() || height == integers->end())
        throw DecodingError(DecodingErrorTraits::Case::invalidJSONObject);
    return Dimensions{width->second, height->second};
}

AttachmentMetadata::AttachmentType::AttachmentType(Case kind) : kind_(kind) {}

AttachmentMetadata::AttachmentType AttachmentMetadata::AttachmentType::fromRawValue(std::string_view text) {
    if (auto kind = kindTable.value(text)) return AttachmentType(*kind);
    return AttachmentType(Case::unknown, std::string(text));
}

std::string_view AttachmentMetadata::AttachmentType::rawValue() const noexcept {
    if (kind_ == Case::unknown) return unknownText_;
    return kindTable.rawValue(kind_);
}

std::size_t AttachmentMetadata::AttachmentType::hash() const noexcept {
    if (kind_ == Case::unknown) return hashFields(static_cast<int>(kind_), unknownText_);
    return hashFields(static_cast<int>(kind_));
}

AttachmentMetadata::AttachmentMetadata(const JSON& value) : json_(value) {
    using Case = DecodingErrorTraits::Case;
    if (!value.isObject()) throw DecodingError(Case::invalidJSON);
    auto version = value.intValue("version");
    if (!version) throw DecodingError(Case::missingVersion);
    if (*version < 2) throw DecodingError(Case::unsupportedVersion);
    const std::string* type = value.stringValue("type");
    if (!type) throw DecodingError(Case::missingType);
    version_ = *version;
    blurHash_ = optionalText(value, "blur_hash");
    if (const JSON* dimensions = value.find("dimensions"); dimensions && dimensions->isObject()) {
        try {
            dimensions_ = Dimensions::fromDictionary(*dimensions);
        } catch (const Dimensions::DecodingError&) {
            dimensions_ = std::nullopt;
        }
    }
    type_ = AttachmentType::fromRawValue(*type);
    fileExtension_ = optionalText(value, "file_extension");
}

AttachmentMetadata::AttachmentMetadata(std::int64_t version, AttachmentType type, std::optional<std::string> blurHash,
                                       std::optional<Dimensions> dimensions, std::optional<std::string> fileExtension)
    : json_(JSON::dictionary({{"version", version}, {"type", type.rawValue()}})),
      version_(version),
      blurHash_(std::move(blurHash)),
      dimensions_(dimensions),
      type_(std::move(type)),
      fileExtension_(std::move(fileExtension)) {
    if (blurHash_) json_.set("blur_hash", *blurHash_);
    if (dimensions_) json_.set("dimensions", dimensionsJSON(*dimensions_));
    if (fileExtension_) json_.set("file_extension", *fileExtension_);
}

void AttachmentMetadata::setVersion(std::int64_t version) {
    version_ = version;
    json_.set("version", version);
}

void AttachmentMetadata::setType(AttachmentType type) {
    json_.set("type", type.rawValue());
    type_ = std::move(type);
}

void AttachmentMetadata::setBlurHash(std::optional<std::string> blurHash) {
    blurHash_ = std::move(blurHash);
    writeText(json_, "blur_hash", blurHash_);
}

void AttachmentMetadata::setDimensions(std::optional<Dimensions> dimensions) {
    dimensions_ = dimensions;
    if (dimensions_)
        json_.set("dimensions", dimensionsJSON(*dimensions_));
    else
        json_.removeValue("dimensions");
}

void AttachmentMetadata::setFileExtension(std::optional<std::string> fileExtension) {
    fileExtension_ = std::move(fileExtension);
    writeText(json_, "file_extension", fileExtension_);
}

JSON AttachmentMetadata::unstable() const {
    const JSON* unstable = json_.find("unstable");
    return unstable ? *unstable : JSON::dictionary();
}

void AttachmentMetadata::setUnstable(JSON unstable) {
    json_.set("unstable", std::move(unstable));
}

std::optional<std::string> AttachmentMetadata::unstableText(std::string_view key) const {
    const JSON* unstable = json_.find("unstable");
    return unstable ? optionalText(*unstable, key) : std::nullopt;
}

std::optional<std::int64_t> AttachmentMetadata::unstableInteger(std::string_view key) const {
    const JSON* unstable = json_.find("unstable");
    return unstable ? unstable->intValue(key) : std::nullopt;
}

AttachmentMetadata AttachmentMetadata::fromJSON(const JSON& value, const CodingPath& codingPath) {
    if (!value.isObject())
        throw Models::DecodingError(Models::DecodingError::Case::typeMismatch, codingPath, "Expected JSON object");
    try {
        return AttachmentMetadata(value);
    } catch (const DecodingError&) {
        const JSON* wrapped = value.find("dictionary");
        if (!wrapped || !wrapped->isObject()) throw;
    }
    return AttachmentMetadata(*value.find("dictionary"));
}

JSON AttachmentMetadata::toJSON() const {
    return encodeJSONObject(*this);
}

}  // namespace quoril::Models
