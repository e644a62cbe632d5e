#pragma once

#include "ApplicationStore/Sync/Merge.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/ItemMembership.hpp"
#include "Models/Spaces/ItemReaction.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"

#include <string>
#include <string_view>
#include <vector>

// Item memberships: the days an item sits on in a space and the reactions to it, merged three-way.
namespace quoril::ApplicationStore::Merge {

// Applied only when the server's generation is above the stored one. Days and emojis and reactors are merged as
// sets (a removal on either side wins), everything else as JSON; the flag is set while the merged metadata differs
// from the server's. Throws when a sealed field does not open with the key pair or the metadata has no version.
Merged<Models::ItemMembership> itemMemberships(const std::optional<Models::ItemMembership>& local,
                                               const Models::RemoteItemMembership& remote,
                                               const Models::SpaceKeyPair& spaceKeyPair);

// The server's metadata with its "encrypted_" fields opened: a field that is no base64url text is dropped, a
// plaintext that is no JSON is kept as its text (null when it is not UTF-8).
Models::ItemMembership::Metadata decryptedMembershipMetadata(const std::optional<JSON>& metadata,
                                                             const Models::SpaceKeyPair& spaceKeyPair);
// Days once each in calendar order, reactions joined and ordered, an "unstable" dictionary.
Models::ItemMembership::Metadata normalizedMembershipMetadata(const Models::ItemMembership::Metadata& metadata);
Models::ItemMembership::Metadata metadataEnsuringUnstable(const Models::ItemMembership::Metadata& metadata);

// Sorted by key; a key of the base survives only when both sides kept it, a new key when either side has it.
std::vector<Models::DayDate> membershipDays(const std::vector<Models::DayDate>& base,
                                            const std::vector<Models::DayDate>& local,
                                            const std::vector<Models::DayDate>& remote);
std::vector<std::string> reactionEmojis(const std::vector<std::string>& base, const std::vector<std::string>& local,
                                        const std::vector<std::string>& remote);
std::vector<Identifier> reactorIDs(const std::vector<Identifier>& base, const std::vector<Identifier>& local,
                                   const std::vector<Identifier>& remote);
std::vector<Models::ItemReaction> membershipReactions(const std::vector<Models::ItemReaction>& base,
                                                      const std::vector<Models::ItemReaction>& local,
                                                      const std::vector<Models::ItemReaction>& remote);
// Without empty reactions, one per emoji (canonically equivalent emojis are one), ordered by the emoji's bytes.
std::vector<Models::ItemReaction> normalizedReactions(const std::vector<Models::ItemReaction>& reactions);
// Lowercase hexadecimal of the text's UTF-8 bytes.
std::string utf8HexKey(std::string_view text);

}  // namespace quoril::ApplicationStore::Merge
