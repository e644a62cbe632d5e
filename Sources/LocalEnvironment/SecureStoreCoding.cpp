#include "LocalEnvironment/SecureStoreCoding.hpp"

#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"

#include <unicode/ustring.h>

#include <climits>

namespace quoril::LocalEnvironment {

std::optional<std::string> utf8Text(const Data& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::int32_t>(bytes.size()), &status);
    // Measuring fills nothing, so a sound text answers "buffer overflow" (or nothing at all when empty).
    if (status != U_ZERO_ERROR && status != U_BUFFER_OVERFLOW_ERROR && status != U_STRING_NOT_TERMINATED_WARNING) {
        return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
}

Data encodeTextArray(const std::set<std::string>& members) {
    JSON::Array elements(members.begin(), members.end());
    auto text = JSON::array(std::move(elements)).encode();
    return Data(text.begin(), text.end());
}

std::vector<std::string> decodeTextArray(const Data& bytes) {
    auto json = JSON::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const JSON::Array* elements = json.arrayValue();
    if (!elements) {
        throw Models::DecodingError(Models::DecodingError::Case::typeMismatch, {}, "Expected to decode Array.");
    }
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < elements->size(); ++index) {
        const std::string* text = (*elements)[index].stringValue();
        if (!text) {
            throw Models::DecodingError(Models::DecodingError::Case::typeMismatch, {std::to_string(index)},
                                        "Expected to decode String.");
        }
        texts.push_back(*text);
    }
    return texts;
}

}  // namespace quoril::LocalEnvironment
