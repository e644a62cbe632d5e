#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AccountColor.hpp"
#include "Models/Coding/JSONDocument.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quoril::Models {

struct AccountMetadataTraits {
    static constexpr const char* errorDomain = "AccountMetadata.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = true;
};

// An account's plain metadata: colour, emoji, pinned spaces and the features the server grants, in one JSON
// object that keeps every member it does not know.
class AccountMetadata : public JSONDocument<AccountMetadataTraits> {
public:
    using JSONDocument::JSONDocument;

    static AccountMetadata empty();
    // A new account's metadata: version 1, a random emoji and a random colour.
    static AccountMetadata randomEmojiAndColor();

    // The "features" strings; empty unless the member is an array of strings only.
    std::vector<std::string> features() const;
    // The "pinned_space_ids" that are base64url, in order; empty unless the member is an array of strings.
    std::vector<Identifier> pinnedSpaceIDs() const;
    void setPinnedSpaceIDs(const std::vector<Identifier>& identifiers);
    std::optional<AccountColor> color() const;
    void setColor(std::optional<AccountColor> color);
    std::optional<std::string> emoji() const;
    void setEmoji(std::optional<std::string> emoji);

    // Coded form: the object itself.
    static AccountMetadata fromJSON(const JSON& value) { return decodeDocument<AccountMetadata>(value); }
    JSON toJSON() const { return json_; }
};

// The texts of an array of strings; absent when the value is no array or holds anything but strings.
std::optional<std::vector<std::string>> stringArray(const JSON* value);

}  // namespace quoril::Models
