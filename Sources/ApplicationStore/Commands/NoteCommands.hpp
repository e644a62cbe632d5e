#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Identifier/Identifier.hpp"
#include "ImportClient/ImportClient.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

struct CreateAndOpenNoteErrorTraits {
    enum class Case { couldNotGetSpace, couldNotGetNoteAttachment };
};
class CreateAndOpenNoteError : public CaseError<CreateAndOpenNoteErrorTraits::Case> {
public:
    using Case = CreateAndOpenNoteErrorTraits::Case;
    explicit CreateAndOpenNoteError(Case errorCase);
};

namespace Command {

// Each imports a note (named by its first non-empty line, or by its given name), waits up to 5 s on the
// clock for its item and opens it; a failure is only logged.
TaskHandle<void> createNewNote(std::string text, Identifier spaceID, std::optional<Models::DayDate> day,
                               std::shared_ptr<Database::Database> database, ImportClient::ImportClient importClient,
                               Perform perform, std::shared_ptr<Clock> clock = Clock::continuous());
TaskHandle<void> createNewNoteInAccountSpace(std::string text, std::optional<Models::DayDate> day,
                                             std::shared_ptr<Database::Database> database,
                                             ImportClient::ImportClient importClient, Perform perform,
                                             std::shared_ptr<Clock> clock = Clock::continuous());
// A note under a parent opens in the note editor instead.
TaskHandle<void> createAndOpenNote(std::string name, std::string text, std::optional<Identifier> parentID,
                                   std::optional<Identifier> itemID, Identifier spaceID,
                                   std::optional<Models::DayDate> day, std::shared_ptr<Database::Database> database,
                                   ImportClient::ImportClient importClient, Perform perform,
                                   std::shared_ptr<Clock> clock = Clock::continuous());

}  // namespace Command
}  // namespace quoril::ApplicationStore
