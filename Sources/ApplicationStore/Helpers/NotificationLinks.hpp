#pragma once

#include "ApplicationStore/Helpers/AppURL.hpp"
#include "Models/Accounts/Notification.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

namespace quoril::ApplicationStore {

// Where a notification leads: an item added to a space opens in that space; an attachment's item opens
// wherever it is; an unknown notification leads nowhere.
std::optional<AppURL> appURL(const Models::Notification& notification);

// The elements under the key each gives; a later element replaces an earlier one with the same key.
template <typename Element, typename KeyOf>
auto dictionary(const std::vector<Element>& elements, KeyOf keyOf) {
    using Key = std::decay_t<decltype(keyOf(elements.front()))>;
    std::unordered_map<Key, Element> result;
    for (const auto& element : elements) result.insert_or_assign(keyOf(element), element);
    return result;
}

}  // namespace quoril::ApplicationStore
