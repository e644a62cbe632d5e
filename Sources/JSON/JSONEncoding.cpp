#include "JSON/JSON.hpp"

#include "Platform/Foundation/UTF8.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace quoril {
namespace {

// How many characters an escaped byte takes beyond itself: the quote, the backslash and "/" take a backslash
// more; control characters a short escape (\n) or a \u00XX one.
constexpr std::array<std::uint8_t, 256> escapeExtra = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 5;
    for (char c : {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t'}) table[static_cast<unsigned char>(c)] = 1;
    return table;
}();

// Room for any number's text.
constexpr std::size_t numberLength = 32;

// The length of the text with its strings unescaped: the output is allocated once for the common case, and
// a text with escapes grows once or twice rather than paying a pass over every byte of every string.
std::size_t encodedLengthEstimate(const JSON& value) {
    switch (value.kind()) {
        case JSON::Kind::array: {
            std::size_t length = 2 + value.arrayValue()->size();
            for (const JSON& element : *value.arrayValue()) length += encodedLengthEstimate(element);
            return length;
        }
        case JSON::Kind::boolean: return 5;
        case JSON::Kind::dictionary: {
            std::size_t length = 2 + 4 * value.dictionaryValue()->size();
            for (const auto& [key, element] : *value.dictionaryValue())
                length += key.size() + encodedLengthEstimate(element);
            return length;
        }
        case JSON::Kind::number: return numberLength;
        case JSON::Kind::null: return 4;
        case JSON::Kind::string: return value.stringValue()->size() + 2;
    }
    return 0;
}

class Writer {
public:
    Writer(const JSON& value, bool forDescription) : forDescription_(forDescription) {
        out_.reserve(encodedLengthEstimate(value));
    }

    void write(const JSON& value) {
        switch (value.kind()) {
            case JSON::Kind::array: {
                out_ += '[';
                bool first = true;
                for (const JSON& element : *value.arrayValue()) {
                    if (!first) out_ += ',';
                    first = false;
                    write(element);
                }
                out_ += ']';
                return;
            }
            case JSON::Kind::boolean: out_ += *value.boolValue() ? "true" : "false"; return;
            case JSON::Kind::dictionary: {
                out_ += '{';
                bool first = true;
                for (const auto& [key, element] : *value.dictionaryValue()) {
                    if (!first) out_ += ',';
                    first = false;
                    writeString(key);
                    out_ += ':';
                    write(element);
                }
                out_ += '}';
                return;
            }
            case JSON::Kind::number:
                if (value.isInteger())
                    writeInteger(*value.integerValue());
                else
                    writeDouble(*value.doubleValue());
                return;
            case JSON::Kind::null: out_ += "null"; return;
            case JSON::Kind::string: writeString(*value.stringValue()); return;
        }
    }

    std::string& text() { return out_; }

private:
    void writeInteger(std::int64_t number) {
        char buffer[numberLength];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
    }

    void writeDouble(double number) {
        if (!std::isfinite(number)) {
            if (!forDescription_)
                throw JSON::Error(JSON::Error::Case::invalidValue,
                                  "Unable to encode " + std::to_string(number) + " directly in JSON.");
            out_ += std::isnan(number) ? "nan" : number < 0 ? "-inf" : "inf";
            return;
        }
        char buffer[numberLength];
        std::to_chars_result result;
        // Integral values inside the 64-bit range are written as integers (3, not 3.0 or 3e0). A double at
        // -2^63 is written with an exponent, so that it reads back as a double (refused as an integer) rather
        // than as the integer -2^63.
        if (number == std::trunc(number) && number > -0x1p63 && number < 0x1p63)
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
        else if (number == -0x1p63)
            result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
        else
            result = std::to_chars(buffer, buffer + sizeof buffer, number);
        out_.append(buffer, result.ptr);
    }

    void writeString(const std::string& text) {
        out_ += '"';
        std::size_t runStart = 0;
        unsigned char highBits = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            highBits |= c;
            if (escapeExtra[c] == 0) continue;
            out_.append(text, runStart, i - runStart);
            runStart = i + 1;
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '/': out_ += "\\/"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default: {
                    constexpr char hex[] = "0123456789abcdef";
                    char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                    out_.append(escaped, sizeof escaped);
                }
            }
        }
        out_.append(text, runStart, text.size() - runStart);
        out_ += '"';
        // No reader takes text that is not UTF-8 back, so it is refused rather than written; ASCII is UTF-8,
        // so only text with a byte above 0x7F needs the check. The half-written text is thrown away.
        if (!forDescription_ && (highBits & 0x80) && !isValidUTF8(text))
            throw JSON::Error(JSON::Error::Case::invalidValue, "Unable to encode a string that is not valid UTF-8.");
    }

    bool forDescription_;
    std::string out_;
};

}  // namespace

std::string JSON::encode() const {
    Writer writer(*this, false);
    writer.write(*this);
    return std::move(writer.text());
}

std::string JSON::description() const {
    Writer writer(*this, true);
    writer.write(*this);
    return std::move(writer.text());
}

}  // namespace quoril
