#pragma once

#include "Models/Accounts/CurrentUser.hpp"
#include "Models/IncomingActivities/TimelineActivity.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"
#include "SQLite/DatabaseProtocol.hpp"

// The steps of the item, membership and space timeline activities, each run inside the activity's nested
// transaction; what they throw rolls the activity back.
namespace quoril::ApplicationStore::ItemActivitySteps {

// The item to store: the stored one merged with the server's form (its key kept), else a new one with the key.
Models::Item resolveItem(const Models::RemoteItem& remote, const Data& itemKey, SQLite::DatabaseProtocol& database);
Models::Item resolveItem(const Models::RemoteItemWithAttachments& remote, const Data& itemKey,
                         SQLite::DatabaseProtocol& database);

void applyAddItemToSpace(const Models::TimelineActivity::AddItemToSpace& payload, SQLite::DatabaseProtocol& database);
// Stores the ticked item and adds it to the space without a day; gives its opened key, or none when the target key
// pair is not stored (nothing written).
std::optional<Data> applyTickItem(const Models::TimelineActivity::TickItem& payload,
                                  SQLite::DatabaseProtocol& database);
void applyUpdateItem(const Models::RemoteItem& remote, const Models::CurrentUser& user,
                     SQLite::DatabaseProtocol& database);
void applyItemInSpaceMetadata(const Models::TimelineActivity::UpdateItemInSpaceMetadata& payload,
                              const Models::TimelineActivity& activity, SQLite::DatabaseProtocol& database);
void applyUpdateSpace(const Models::RemoteSpace& remote, const Models::TimelineActivity& activity,
                      SQLite::DatabaseProtocol& database);

Models::SpaceEncryptedMetadata remoteSpaceEncryptedMetadata(const Models::RemoteSpace& remote,
                                                            const Models::SpaceKeyPair& keyPair);

}  // namespace quoril::ApplicationStore::ItemActivitySteps
