#pragma once

#include "ApplicationStore/Helpers/Formatter.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <cstdint>

// Turns that the user started on another device for a model of this Mac, queued as work for this Mac.
namespace quoril::ApplicationStore::RemoteProcessingQueue {

// Queues the first eligible turn of the attachment's smart document addressed to this device: a pending turn with
// an input, or a processing one with an input and no outputs or an unexecuted approval round. Only documents that
// this user wrote last count (the attachment's last updater is the account, or this device for a device-only
// user): anyone in a shared space can address a turn to this Mac. Nothing is queued while the attachment has a
// remote-processing, local-model, upload or in-progress upload row. Gives the number of rows inserted.
std::int64_t queueRemoteProcessing(const Models::Attachment& attachment, const Models::CurrentUser& user,
                                   const Formatter& formatter, SQLite::DatabaseProtocol& database);
// The same for every attachment the database reports as waiting for this device, newest update first.
std::int64_t queueMissingRemoteProcessing(const Models::CurrentUser& user, const Formatter& formatter,
                                          SQLite::DatabaseProtocol& database);

}  // namespace quoril::ApplicationStore::RemoteProcessingQueue
