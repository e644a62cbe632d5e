#include "Models/Attachments/AttachmentLink.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

JSON AttachmentLink::toJSON() const {
    WireWriter writer;
    writer.put("type", "attachment").put("item_id", itemID).put("attachment_id", attachmentID);
    return std::move(writer).json();
}

AttachmentLink AttachmentLink::fromJSON(const JSON& value, const CodingPath& codingPath) {
    JSONReader reader(value, codingPath);
    auto type = reader.decode<std::string>("type");
    if (type != "attachment") {
        CodingPath path = codingPath;
        path.emplace_back("type");
        throw DecodingError(DecodingError::Case::dataCorrupted, std::move(path),
                            "Incorrect attachment link type: " + type);
    }
    Identifier itemID = reader.decode<Identifier>("item_id");
    Identifier attachmentID = reader.decode<Identifier>("attachment_id");
    return AttachmentLink{std::move(itemID), std::move(attachmentID)};
}

std::string attachmentLinksJSONString(const std::vector<AttachmentLink>& links) {
    JSON::Array elements;
    elements.reserve(links.size());
    for (const AttachmentLink& link : links) elements.push_back(link.toJSON());
    return JSON::array(std::move(elements)).encode();
}

std::vector<AttachmentLink> attachmentLinks(std::string_view jsonText) {
    JSON value = JSON::decode(jsonText);
    const JSON::Array* elements = value.arrayValue();
    if (!elements) throw DecodingError(DecodingError::Case::typeMismatch, {}, "Expected to decode Array.");
    std::vector<AttachmentLink> links;
    links.reserve(elements->size());
    for (std::size_t index = 0; index < elements->size(); ++index)
        links.push_back(AttachmentLink::fromJSON((*elements)[index], {std::to_string(index)}));
    return links;
}

std::optional<double> AttachmentTarget::timestampValue() const noexcept {
    const Timestamp* timestamp = std::get_if<Timestamp>(&value_);
    if (!timestamp) return std::nullopt;
    return timestamp->value;
}

JSON AttachmentTarget::toJSON() const {
    if (const Point* point = pointValue())
        return JSON::dictionary({{"type", "point"}, {"x", point->x}, {"y", point->y}});
    if (auto value = timestampValue()) return JSON::dictionary({{"type", "timestamp"}, {"value", *value}});
    const JSON& unknown = *unknownValue();
    if (!unknown.isObject()) throw JSON::Error(JSON::Error::Case::invalidValue, "Expected JSON dictionary");
    return unknown;
}

AttachmentTarget AttachmentTarget::fromJSON(const JSON& value, const CodingPath& codingPath) {
    JSONReader reader(value, codingPath);  // anything but an object fails here
    const std::string* type = value.stringValue("type");
    if (type && *type == "point") {
        auto x = value.doubleValue("x");
        auto y = value.doubleValue("y");
        if (x && y) return point(Point{*x, *y});
    } else if (type && *type == "timestamp") {
        if (auto number = value.doubleValue("value")) return timestamp(*number);
    }
    return unknown(value);
}

std::size_t AttachmentTarget::hash() const noexcept {
    std::size_t seed = hashOf(value_.index());
    if (const Point* point = pointValue()) {
        hashCombine(seed, hashOf(point->x));
        hashCombine(seed, hashOf(point->y));
    } else if (auto number = timestampValue()) {
        hashCombine(seed, hashOf(*number));
    } else {
        hashCombine(seed, unknownValue()->hash());
    }
    return seed;
}

}  // namespace quoril::Models
