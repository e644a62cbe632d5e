#include "JSON/JSON.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace quoril {
namespace {

// Characters written escaped: the quote, the backslash, "/" and the control characters.
constexpr std::array<bool, 256> needsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = table['/'] = true;
    return table;
}();

class Writer {
public:
    explicit Writer(bool forDescription) : forDescription_(forDescription) {}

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
            case JSON::Kind::number: writeNumber(*value.doubleValue()); return;
            case JSON::Kind::null: out_ += "null"; return;
            case JSON::Kind::string: writeString(*value.stringValue()); return;
        }
    }

    std::string& text() { return out_; }

private:
    void writeNumber(double number) {
        if (!std::isfinite(number)) {
            if (!forDescription_)
                throw JSON::Error(JSON::Error::Case::invalidValue,
                                  "Unable to encode " + std::to_string(number) + " directly in JSON.");
            out_ += std::isnan(number) ? "nan" : number < 0 ? "-inf" : "inf";
            return;
        }
        char buffer[32];
        std::to_chars_result result;
        // Integral values in the 64-bit range are written as integers (3, not 3.0 or 3e0).
        if (number == std::trunc(number) && number >= -0x1p63 && number < 0x1p63)
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
        else
            result = std::to_chars(buffer, buffer + sizeof buffer, number);
        out_.append(buffer, result.ptr);
    }

    void writeString(const std::string& text) {
        out_ += '"';
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (!needsEscape[c]) continue;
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
    }

    bool forDescription_;
    std::string out_;
};

}  // namespace

std::string JSON::encode() const {
    Writer writer(false);
    writer.write(*this);
    return std::move(writer.text());
}

std::string JSON::description() const {
    Writer writer(true);
    writer.write(*this);
    return std::move(writer.text());
}

}  // namespace quoril
