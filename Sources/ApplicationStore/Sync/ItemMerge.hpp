#pragma once

#include "ApplicationStore/Sync/Merge.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/Spaces/ItemReaction.hpp"
#include "Models/Spaces/RemoteItem.hpp"
#include "Models/Spaces/RemoteItemWithAttachments.hpp"

#include <vector>

// Items and their reactions: the server's form reconciled with the stored record.
namespace quoril::ApplicationStore::Merge {

// Applied only when the server's generation is above the stored one; the encrypted metadata is merged key by key
// against the compare base (or, without one, the local metadata, so the server's values win). Throws when the
// server's metadata does not decrypt with the item key or the merged metadata is not an item metadata object.
Merged<Models::Item> items(const Models::Item& local, const Models::RemoteItem& remote);
Merged<Models::Item> items(const Models::Item& local, const Models::RemoteItemWithAttachments& remote);

// Folds reactions of the older form into the current list: the user's device entries become account entries, one
// reaction per emoji at the older list's position with both identifier sets, then the current list's own emojis.
std::vector<Models::ItemReaction> reactions(const std::vector<Models::ItemReaction>& legacy,
                                            const std::vector<Models::ItemReaction>& modern,
                                            const Models::CurrentUser& user);

}  // namespace quoril::ApplicationStore::Merge
