#include "ApplicationStore/Commands/NoteCommands.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "ApplicationStore/Workflows/ImportLocalAssets.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Database/Streams/RecordFuture.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"

namespace quoril::ApplicationStore {

namespace {

std::string_view noteErrorCaseName(CreateAndOpenNoteError::Case errorCase) {
    return errorCase == CreateAndOpenNoteError::Case::couldNotGetSpace ? "couldNotGetSpace"
                                                                       : "couldNotGetNoteAttachment";
}

// The two other commands' own errors.
struct NoteInSpaceErrorTraits {
    enum class Case { missingAccountSpace, missingSpace };
};
class NoteInSpaceError : public CaseError<NoteInSpaceErrorTraits::Case> {
public:
    using Case = NoteInSpaceErrorTraits::Case;
    explicit NoteInSpaceError(Case errorCase)
        : CaseError("Err", errorCase, errorCase == Case::missingSpace ? "missingSpace" : "missingAccountSpace") {}
};

constexpr double itemWait = 5;

enum class Kind { inSpace, inAccountSpace, createAndOpen };

struct NoteRequest {
    Kind kind;
    std::string name;  // createAndOpen only
    std::string text;
    std::optional<Identifier> parentID;
    std::optional<Identifier> itemID;
    std::optional<Identifier> spaceID;  // none: the account space
    std::optional<Models::DayDate> day;
};

iOSAppState::SpacePath daySpacePath(const Models::DayDate& day, const Models::Space& space, const Identifier& itemID) {
    return iOSAppState::SpacePath::DaySpaceCase{Models::DaySpace(day, space.id, space.isAccountSpace),
                                                iOSAppState::SpacePath::Item{itemID}};
}

iOSAppState::SpacePath pathForNote(const NoteRequest& request, const Models::Space& space,
                                   const Models::DayDate& importDay, const Identifier& itemID) {
    switch (request.kind) {
        case Kind::inAccountSpace: return daySpacePath(importDay, space, itemID);
        case Kind::inSpace:
            if (space.isAccountSpace || space.isGroupedByDay) return daySpacePath(importDay, space, itemID);
            break;
        case Kind::createAndOpen:
            if (request.day) return daySpacePath(*request.day, space, itemID);
            if (space.isGroupedByDay || space.isAccountSpace)
                return daySpacePath(ApplicationClient::today(), space, itemID);
            break;
    }
    return iOSAppState::SpacePath::SpaceCase{space.id, iOSAppState::SpacePath::Item{itemID}};
}

Task<void> importAndOpen(NoteRequest request, std::shared_ptr<Database::Database> database,
                         ImportClient::ImportClient importClient, Command::Perform perform,
                         std::shared_ptr<Clock> clock) {
    std::optional<Models::Space> space = request.spaceID ? Database::SpaceTable::getForID(*request.spaceID, *database)
                                                         : Database::SpaceTable::getAccountSpace(*database);
    if (!space) {
        if (request.kind == Kind::createAndOpen)
            throw CreateAndOpenNoteError(CreateAndOpenNoteError::Case::couldNotGetSpace);
        throw NoteInSpaceError(request.spaceID ? NoteInSpaceError::Case::missingSpace
                                               : NoteInSpaceError::Case::missingAccountSpace);
    }
    std::optional<Models::DayDate> day = request.day;
    if (!day && (request.kind != Kind::createAndOpen || !request.parentID)) day = ApplicationClient::today();

    const LocalAsset::Note note{
        .id = Workflow::newIdentifier(),
        .name = request.kind == Kind::createAndOpen ? request.name : noteName(request.text),
        .text = request.text,
        .itemID = request.itemID.value_or(Workflow::newIdentifier()),
        .parentID = request.kind == Kind::createAndOpen ? request.parentID : std::nullopt,
    };
    Command::perform(perform, iOSAppAction::DidStartImportingLocalAssets{{LocalAsset(note)}});

    const auto onError = [perform](Error error) {
        Command::showError(perform, std::make_exception_ptr(std::move(error)));
    };
    std::vector<LocalAsset> primaries, children;
    (note.parentID ? children : primaries).push_back(LocalAsset(note));
    const auto importSpaceID = request.kind == Kind::createAndOpen ? *request.spaceID : space->id;
    auto importingPrimaries = importLocalAssetsConcurrently(primaries, importSpaceID, day, importClient, onError);
    co_await std::move(importingPrimaries);
    auto importingChildren =
        importLocalAssetsConcurrently(children, importSpaceID, std::nullopt, importClient, onError);
    co_await std::move(importingChildren);

    auto waiting = Database::ItemsFuture::item(note.itemID, database, itemWait, clock);
    const auto item = co_await std::move(waiting);

    if (!note.parentID) {
        Command::perform(perform,
                         iOSAppAction::ShowItemFullScreen{item.id, pathForNote(request, *space, *day, item.id)});
    } else {
        auto attachment = Database::AttachmentTable::getForID(note.id, *database);
        if (!attachment) throw CreateAndOpenNoteError(CreateAndOpenNoteError::Case::couldNotGetNoteAttachment);
        Command::perform(perform, iOSAppAction::DismissModal{});
        Command::perform(perform, iOSAppAction::ShowEditNoteModal{std::move(*attachment), *request.spaceID});
    }
    Database::UsageData::incrementCreateItemCount(*database);
}

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown";
    }
}

Task<void> runNoteCommand(NoteRequest request, std::shared_ptr<Database::Database> database,
                          ImportClient::ImportClient importClient, Command::Perform perform,
                          std::shared_ptr<Clock> clock) {
    const auto kind = request.kind;
    const auto spaceID = request.spaceID;
    std::exception_ptr failure;
    try {
        auto running =
            importAndOpen(std::move(request), database, std::move(importClient), std::move(perform), std::move(clock));
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    switch (kind) {
        case Kind::createAndOpen:
            Logs::makeLog("create-and-open-note")
                .error("could not create note", {logPublic("error", errorText(failure))});
            break;
        case Kind::inSpace:
            Logs::makeLog("create-new-note-in-space")
                .error("could not create new note in space",
                       {logPublic("spaceID", spaceID->description()), logPublic("error", errorText(failure))});
            break;
        case Kind::inAccountSpace:
            Logs::makeLog("create-new-note-in-space")
                .error("could not create new note in account space", {logPublic("error", errorText(failure))});
            break;
    }
}

}  // namespace

CreateAndOpenNoteError::CreateAndOpenNoteError(Case errorCase)
    : CaseError("CreateAndOpenNoteError", errorCase, std::string(noteErrorCaseName(errorCase))) {}

namespace Command {

TaskHandle<void> createNewNote(std::string text, Identifier spaceID, std::optional<Models::DayDate> day,
                               std::shared_ptr<Database::Database> database, ImportClient::ImportClient importClient,
                               Perform perform, std::shared_ptr<Clock> clock) {
    NoteRequest request{Kind::inSpace, {}, std::move(text), std::nullopt, std::nullopt, std::move(spaceID),
                        std::move(day)};
    return startTask(runNoteCommand, std::move(request), std::move(database), std::move(importClient),
                     std::move(perform), std::move(clock));
}

TaskHandle<void> createNewNoteInAccountSpace(std::string text, std::optional<Models::DayDate> day,
                                             std::shared_ptr<Database::Database> database,
                                             ImportClient::ImportClient importClient, Perform perform,
                                             std::shared_ptr<Clock> clock) {
    NoteRequest request{Kind::inAccountSpace, {},           std::move(text), std::nullopt,
                        std::nullopt,         std::nullopt, std::move(day)};
    return startTask(runNoteCommand, std::move(request), std::move(database), std::move(importClient),
                     std::move(perform), std::move(clock));
}

TaskHandle<void> createAndOpenNote(std::string name, std::string text, std::optional<Identifier> parentID,
                                   std::optional<Identifier> itemID, Identifier spaceID,
                                   std::optional<Models::DayDate> day, std::shared_ptr<Database::Database> database,
                                   ImportClient::ImportClient importClient, Perform perform,
                                   std::shared_ptr<Clock> clock) {
    NoteRequest request{Kind::createAndOpen, std::move(name),    std::move(text), std::move(parentID),
                        std::move(itemID),   std::move(spaceID), std::move(day)};
    return startTask(runNoteCommand, std::move(request), std::move(database), std::move(importClient),
                     std::move(perform), std::move(clock));
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
