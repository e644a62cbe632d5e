#include "Models/Spaces/Item.hpp"

#include "Models/Accounts/KeyPair.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"

namespace quoril::Models {
namespace {

std::string describe(const std::optional<Identifier>& identifier) {
    return identifier ? identifier->base64URLEncodedString() : "nil";
}

std::string describe(const std::optional<Date>& date) {
    return date ? sharedPreciseDateFormatter().string(*date) : "nil";
}

}  // namespace

bool Item::hasLocalChanges() const {
    return !compareBase || compareBase->encryptedMetadata.json() != encryptedMetadata.json();
}

std::string Item::description() const {
    return "Item(id: " + id.base64URLEncodedString() +
           ", createdByDeviceID: " + createdByDeviceID.base64URLEncodedString() +
           ", createdByAccountID: " + describe(createdByAccountID) + ", generation: " + std::to_string(generation) +
           ", key: " + redactedDescription(key) + ", encryptedMetadata: " + encryptedMetadata.json().description() +
           ", localCreatedAt: " + sharedPreciseDateFormatter().string(localCreatedAt) +
           ", createdAt: " + describe(createdAt) + ", updatedAt: " + describe(updatedAt) +
           ", compareBase: " + (compareBase ? compareBase->encryptedMetadata.json().description() : "nil") +
           ", uiVersion: " + std::to_string(uiVersion) + ")";
}

std::size_t Item::hash() const noexcept {
    return hashFields(id, createdByDeviceID, createdByAccountID, generation, key, encryptedMetadata, localCreatedAt,
                      createdAt, updatedAt, compareBase, uiVersion);
}

}  // namespace quoril::Models
