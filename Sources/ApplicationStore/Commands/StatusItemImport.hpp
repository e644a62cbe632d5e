#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "ImportClient/ImportClient.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Previews/PreviewCache.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore::Command {

// Links and files dropped on the status item become new items of the space (the account space when none is
// given) on the day (today when none is given); then a local notification names them and links to the space.
// A URL that cannot become an asset is logged and skipped; with nothing left, nothing happens. A missing
// account space is shown as Cocoa's no-such-file error. Inherits nothing from its caller.
TaskHandle<void> importURLsFromStatusItemController(std::vector<URL> urls, std::optional<Identifier> spaceID,
                                                    std::optional<Models::DayDate> day,
                                                    ApplicationClient::ApplicationClient application,
                                                    std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                                    ImportClient::ImportClient importClient,
                                                    Previews::PreviewCache previewCache, Perform perform);

}  // namespace quoril::ApplicationStore::Command
