#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// Reads a server form from its JSON object. Every required getter that finds its key missing, of another
// kind or undecodable throws the form's one structural error (which never says which key failed); the
// lenient optional getters give absent instead. A reader calls the getters in its form's check order, so
// the first failing check decides the error.
class WireReader {
public:
    // Throws the structural error for the form's word; RemoteCodingError by default.
    using Failure = void (*)(std::string_view type);
    [[noreturn]] static void remoteCodingFailure(std::string_view type);
    [[noreturn]] static void outgoingActivityFailure(std::string_view type);

    // A value that is not an object fails at once.
    WireReader(const JSON& object, std::string_view type, Failure failure = remoteCodingFailure);
    // The reader refers to the object: it must outlive the reader.
    WireReader(JSON&& object, std::string_view type, Failure failure = remoteCodingFailure) = delete;

    // Required: text; a number read as an integer (truncated toward zero; a number with no 64-bit integer
    // reading fails); base64url bytes; a precise timestamp; an object; an array whose every element is an
    // object (empty accepted).
    const std::string& text(std::string_view key) const;
    std::int64_t int64(std::string_view key) const;
    Data bytes(std::string_view key) const;
    Date date(std::string_view key) const;
    const JSON& object(std::string_view key) const;
    const JSON::Array& objects(std::string_view key) const;

    // Lenient: absent for a missing key, another kind, bytes that do not decode or a time that does not read.
    std::optional<std::string> optionalText(std::string_view key) const;
    std::optional<Data> optionalBytes(std::string_view key) const;
    std::optional<Date> optionalDate(std::string_view key) const;
    // Absent unless the value is text; text that is not base64url throws Identifier::Error.
    std::optional<Identifier> optionalIdentifier(std::string_view key) const;

    // The form's structural error.
    [[noreturn]] void fail() const;
    const JSON& json() const noexcept { return object_; }

private:
    const JSON& object_;
    std::string_view type_;
    Failure failure_;
};

}  // namespace quoril::Models
