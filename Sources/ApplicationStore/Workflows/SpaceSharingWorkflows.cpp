#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"

#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"

namespace quoril::ApplicationStore {

using Models::OutgoingTimelineActivity;

std::string_view SpaceEmailWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::missingSpaceOrTimeline: return "missingSpaceOrTimeline";
        case Case::emailAlreadyExists: return "emailAlreadyExists";
        case Case::emailDoesNotExist: return "emailDoesNotExist";
    }
    return "missingSpaceOrTimeline";
}

std::string_view AddAccountToSpaceWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::missingAccount: return "missingAccount";
        case Case::missingKeyPairs: return "missingKeyPairs";
        case Case::missingSpace: return "missingSpace";
        case Case::missingTimeline: return "missingTimeline";
    }
    return "missingAccount";
}

namespace {

// The shared body of the three e-mail requests, whole inside one transaction.
Task<void> queueEmailRequest(Identifier spaceID, std::shared_ptr<Database::Database> database, bool needsAddress,
                             OutgoingTimelineActivity::Type type) {
    auto body = [spaceID, needsAddress, type](SQLite::DatabaseProtocol& transaction) {
        using Error = SpaceEmailWorkflowError;
        const auto space = Database::SpaceTable::getForID(spaceID, transaction);
        if (!space) throw Error(Error::Case::missingSpaceOrTimeline);
        const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, transaction);
        if (!timeline) throw Error(Error::Case::missingSpaceOrTimeline);
        if (needsAddress && !space->emailAddress) throw Error(Error::Case::emailDoesNotExist);
        if (!needsAddress && space->emailAddress) throw Error(Error::Case::emailAlreadyExists);
        Database::OutgoingActivityTable::insert(
            Models::OutgoingActivity(
                OutgoingTimelineActivity(Workflow::newIdentifier(), timeline->id, type, 0, false, Workflow::now())),
            transaction);
    };
    auto running = database->inTransactionAsync(std::move(body));
    co_await std::move(running);
}

}  // namespace

Task<void> CreateSpaceEmailWorkflow::create(Identifier spaceID, std::shared_ptr<Database::Database> database) {
    return queueEmailRequest(spaceID, std::move(database), false, {OutgoingTimelineActivity::CreateSpaceEmail{}});
}

Task<void> RegenerateSpaceEmailWorkflow::regenerate(Identifier spaceID, std::shared_ptr<Database::Database> database) {
    return queueEmailRequest(spaceID, std::move(database), true, {OutgoingTimelineActivity::RegenerateSpaceEmail{}});
}

Task<void> RemoveSpaceEmailWorkflow::remove(Identifier spaceID, std::shared_ptr<Database::Database> database) {
    return queueEmailRequest(spaceID, std::move(database), true, {OutgoingTimelineActivity::RemoveSpaceEmail{}});
}

void AddAccountToSpaceWorkflow::run(const Identifier& accountID, const Identifier& spaceID,
                                    SQLite::DatabaseProtocol& database) {
    using Error = AddAccountToSpaceWorkflowError;
    const auto account = Database::AccountTable::getForID(accountID, database);
    if (!account) throw Error(Error::Case::missingAccount);
    if (!Database::SpaceTable::getForID(spaceID, database)) throw Error(Error::Case::missingSpace);
    const auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, database);
    if (pairs.empty()) throw Error(Error::Case::missingKeyPairs);
    const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, database);
    if (!timeline) throw Error(Error::Case::missingTimeline);

    const auto activityID = Workflow::newIdentifier();
    std::vector<Models::RemoteEncryptedPrivateKey> sealed;
    sealed.reserve(pairs.size());
    for (const auto& pair : pairs)
        sealed.push_back({Workflow::newIdentifier(), pair.id,
                          Encryption::PublicBox::seal(pair.privateKey, account->sealingPublicKey)});
    const Models::OutgoingActivity activity(OutgoingTimelineActivity(
        activityID, timeline->id,
        OutgoingTimelineActivity::Type{OutgoingTimelineActivity::AddAccountToSpace{accountID, std::move(sealed)}}, 0,
        false, Workflow::now()));
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::OutgoingActivityTable::insert(activity, transaction);
        Database::SpaceTable::addAccountsWithIDs({accountID}, timeline->spaceID, transaction);
    });
}

}  // namespace quoril::ApplicationStore
