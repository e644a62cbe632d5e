#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/ModelErrors.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// A versioned document that wraps one JSON object, the document's only state: typed accessors of the
// record read their member from it on every access, setters write through it, and members that no accessor
// names survive untouched. Equality and hashing are the object's.
//
// Traits gives:
//   errorDomain                      the name of the document's DecodingError
//   acceptsDictionaryWrapper         whether the older form {"dictionary": {...}} is read (never written)
//   minimumVersion (optional)        versions below it are refused as missingVersion
//   check(const JSON&) (optional)    further checks of an accepted object; throws the document's error
//   normalize(JSON&) (optional)      brings an accepted object to its current form
template <typename Traits>
class JSONDocument {
public:
    using DecodingError = JSONDocumentError<Traits>;

    // Accepts an object with a numeric "version" (any number, however large), or, where the
    // traits allow it, an object whose "dictionary" member is acceptable by these same rules. Throws
    // DecodingError(invalidJSON) for a value that is not an object, DecodingError(missingVersion) otherwise.
    explicit JSONDocument(const JSON& value) : json_(accept(value)) {}

    const JSON& json() const noexcept { return json_; }
    // The "version" number truncated toward zero; 0 for a number with no 64-bit integer value.
    std::int64_t version() const noexcept { return json_.intValue("version").value_or(0); }

    // A top-level member by name, when it is of that kind (a number truncated toward zero).
    std::optional<std::string> text(std::string_view name) const {
        const std::string* value = json_.stringValue(name);
        if (!value) return std::nullopt;
        return *value;
    }
    std::optional<std::int64_t> integer(std::string_view name) const { return json_.intValue(name); }
    std::optional<JSON> dictionary(std::string_view name) const {
        const JSON* value = json_.find(name);
        if (!value || !value->isObject()) return std::nullopt;
        return *value;
    }

    friend bool operator==(const JSONDocument& left, const JSONDocument& right) noexcept {
        return left.json_ == right.json_;
    }
    std::size_t hash() const noexcept { return json_.hash(); }

protected:
    // {"version": 1}: what a new document starts from.
    static JSON emptyObject() { return JSON::dictionary({{"version", 1}}); }

    JSON json_;

private:
    static JSON accept(const JSON& value) {
        const JSON* candidate = &value;
        // Each unwrapping descends one level, so the depth limit of JSON bounds the loop.
        while (true) {
            if (!candidate->isObject()) throw DecodingError(JSONDocumentErrorCase::invalidJSON);
            if (auto version = candidate->doubleValue("version")) {
                if constexpr (requires { Traits::minimumVersion; })
                    if (std::trunc(*version) < Traits::minimumVersion)
                        throw DecodingError(JSONDocumentErrorCase::missingVersion);
                JSON accepted = *candidate;
                if constexpr (requires { Traits::check(accepted); }) Traits::check(accepted);
                if constexpr (requires { Traits::normalize(accepted); }) Traits::normalize(accepted);
                return accepted;
            }
            const JSON* wrapped = Traits::acceptsDictionaryWrapper ? candidate->find("dictionary") : nullptr;
            if (!wrapped) throw DecodingError(JSONDocumentErrorCase::missingVersion);
            candidate = wrapped;
        }
    }
};

// The coded form of a document: one JSON value. Anything but an object fails with the coder's type
// mismatch "Expected JSON object"; an object goes through the document's own acceptance.
template <typename Document>
Document decodeDocument(const JSON& value, const CodingPath& codingPath = {}) {
    if (!value.isObject()) throw DecodingError(DecodingError::Case::typeMismatch, codingPath, "Expected JSON object");
    return Document(value);
}

// The coded form of a document whose older stored form wrapped it once as {"dictionary": {...}}, while its
// own constructor takes only the bare object: an object the constructor refuses is read from its
// "dictionary" object when it has one, and otherwise fails with the constructor's missingVersion.
template <typename Document>
Document decodeWrappedDocument(const JSON& value, const CodingPath& codingPath = {}) {
    if (!value.isObject()) throw DecodingError(DecodingError::Case::typeMismatch, codingPath, "Expected JSON object");
    const JSON* wrapped = value.find("dictionary");
    if (value.doubleValue("version") || !wrapped || !wrapped->isObject()) return Document(value);
    return Document(*wrapped);
}

}  // namespace quoril::Models
