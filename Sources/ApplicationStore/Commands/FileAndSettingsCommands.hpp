#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <memory>
#include <string>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

enum class CreateFeedbackEmailSource { settings, ratingPrompt };

// Opens a new e-mail to support; from the rating prompt it also records when the prompt was shown.
Task<void> composeFeedbackEmail(ApplicationClient::ApplicationClient application, bool isFromRatingPrompt,
                                std::shared_ptr<Database::Database> database);

namespace Command {

// The name as one file name in tmp: made safe (no "/" or NUL), cut to 247 bytes at a character's start (the
// atomic write's temporary name must fit in 255 too);
// throws Identifier::Error(unsafePathComponent) when nothing usable is left ("", ".", "..").
FileURL sharedFileURL(const FileSystem& fileSystem, std::string_view name);

// Writes the text into tmp under the name (replacing a file of that name, owner-only) and asks to share it.
TaskHandle<void> createAndShareFile(std::string name, std::string text, FileSystem fileSystem, Perform perform);
// Stores how the space's items are sorted; a failure is shown as it stands.
TaskHandle<void> changeSorting(Models::ItemsSortingMode mode, Identifier spaceID,
                               std::shared_ptr<Database::Database> database, Perform perform);

}  // namespace Command
}  // namespace quoril::ApplicationStore
