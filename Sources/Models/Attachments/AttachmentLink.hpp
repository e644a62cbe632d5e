#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/Hashing.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::Models {

// Another attachment, named by the item that holds it and its own identifier.
struct AttachmentLink {
    Identifier itemID;
    Identifier attachmentID;

    const AttachmentLink& id() const noexcept { return *this; }

    // {"type": "attachment", "item_id", "attachment_id"}. Reading fails for another "type" (dataCorrupted
    // "Incorrect attachment link type: <type>"); identifier texts that are not base64url throw Identifier::Error.
    JSON toJSON() const;
    static AttachmentLink fromJSON(const JSON& value, const CodingPath& codingPath = {});

    friend bool operator==(const AttachmentLink&, const AttachmentLink&) = default;
    std::size_t hash() const noexcept { return hashFields(itemID, attachmentID); }
};

// A list of links as stored in an attachment's row: a JSON array of link objects (keys sorted). Reading
// throws JSON::Error for text that is not JSON, DecodingError for anything but an array, and fails as a
// whole at the first element that does not read.
std::string attachmentLinksJSONString(const std::vector<AttachmentLink>& links);
std::vector<AttachmentLink> attachmentLinks(std::string_view jsonText);

// A place inside an attachment that a conversation is about: a point, a moment of its media, or a target of
// a kind this version does not know, kept whole.
class AttachmentTarget {
public:
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    static AttachmentTarget point(Point point) { return AttachmentTarget(point); }
    static AttachmentTarget timestamp(double value) { return AttachmentTarget(Timestamp{value}); }
    static AttachmentTarget unknown(JSON value) { return AttachmentTarget(std::move(value)); }

    const Point* pointValue() const noexcept { return std::get_if<Point>(&value_); }
    std::optional<double> timestampValue() const noexcept;
    const JSON* unknownValue() const noexcept { return std::get_if<JSON>(&value_); }

    // {"type": "point", "x", "y"}, {"type": "timestamp", "value"}, or the unknown object itself; an unknown
    // value that is not an object fails (JSON::Error invalidValue "Expected JSON dictionary").
    JSON toJSON() const;
    // Any object that is no point or timestamp becomes unknown; anything but an object fails (typeMismatch).
    static AttachmentTarget fromJSON(const JSON& value, const CodingPath& codingPath = {});

    friend bool operator==(const AttachmentTarget&, const AttachmentTarget&) = default;
    std::size_t hash() const noexcept;

private:
    struct Timestamp {
        double value = 0;
        friend bool operator==(const Timestamp&, const Timestamp&) = default;
    };
    explicit AttachmentTarget(Point point) : value_(point) {}
    explicit AttachmentTarget(Timestamp timestamp) : value_(timestamp) {}
    explicit AttachmentTarget(JSON unknown) : value_(std::move(unknown)) {}

    std::variant<Point, Timestamp, JSON> value_;
};

}  // namespace quoril::Models
