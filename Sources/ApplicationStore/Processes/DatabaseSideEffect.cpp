#include "ApplicationStore/Processes/DatabaseSideEffect.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Database.hpp"
#include "Database/Publishers/AttachmentPublishers.hpp"
#include "Database/Publishers/UploadsPublisher.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/Debounce.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Share.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Platform/Reactive/TryMap.hpp"

#include <unordered_map>

namespace quoril::ApplicationStore {

namespace {

using HandedOut = Locked<std::unordered_set<Identifier>>;

bool contains(HandedOut& handedOut, const Identifier& id) {
    return handedOut.access([&](const std::unordered_set<Identifier>& ids) { return ids.contains(id); });
}

}  // namespace

std::string_view DatabaseSideEffect::descriptionKey(ErrorWhile errorWhile) {
    switch (errorWhile) {
        case ErrorWhile::deletingUpload: return "database_error_while_deleting_upload_description";
        case ErrorWhile::gettingTimelineLink: return "database_error_while_getting_timeline_link_description";
        case ErrorWhile::updatingAttachment: return "database_error_while_updating_attachment_description";
    }
    return {};
}

DatabaseSideEffect::DatabaseSideEffect(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

std::shared_ptr<DatabaseSideEffect> DatabaseSideEffect::make(Dependencies dependencies) {
    auto sideEffect = std::shared_ptr<DatabaseSideEffect>(new DatabaseSideEffect(std::move(dependencies)));
    std::weak_ptr<DatabaseSideEffect> weak = sideEffect;
    // Every value counts (a sign-out between two sign-ins included), so none may be coalesced.
    auto users = sideEffect->dependencies_.authentication.userPublisher() | AsyncExtensions::allAsyncValues();
    sideEffect->tasks_->storedTask(std::nullopt, [weak, users]() -> Task<void> {
        auto iterator = users.makeAsyncIterator();
        for (;;) {
            auto user = co_await iterator.next();
            if (!user) co_return;
            auto self = weak.lock();
            if (!self) co_return;
            self->update(*user);
        }
    });
    return sideEffect;
}

void DatabaseSideEffect::receive(InputAction input) {
    if (const auto* share = std::get_if<ShareSpace>(&input)) {
        std::weak_ptr<const DatabaseSideEffect> weak = shared_from_this();
        queue_->post([weak, spaceID = share->spaceID] {
            if (auto self = weak.lock()) self->shareSpace(spaceID);
        });
        return;
    }
    const auto& failed = std::get<DidFailToUploadToMissingSpace>(input);
    startTask([self = shared_from_this(), uploadID = failed.uploadID] { return self->deleteUploadToMissingSpace(uploadID); });
}

void DatabaseSideEffect::finish() {
    subject_->send(Completion<Never>::finished());
}

AnyPublisher<DatabaseSideEffect::DatabaseEvent, Never> DatabaseSideEffect::events() const {
    return AnyPublisher<DatabaseEvent, Never>(subject_);
}

void DatabaseSideEffect::send(DatabaseEvent event) const {
    subject_->send(std::move(event));
}

void DatabaseSideEffect::update(const std::optional<Models::CurrentUser>& user) {
    if (user && user->isRegistered()) {
        startObserving();
        return;
    }
    subscriptions_->removeAll(false);
    tasks_->cancel("deleteOrphanedAttachments");
}

void DatabaseSideEffect::startObserving() {
    auto handedOut = std::make_shared<HandedOut>(std::unordered_set<Identifier>{});
    auto failed = AnyPublisher<std::vector<Models::Attachment>>(
        Database::AttachmentsPublisher::attachmentsNeedingUploadEncoding(dependencies_.database) | share());
    std::weak_ptr<const DatabaseSideEffect> weak = shared_from_this();

    auto scheduler = ExecutorScheduler::make(queue_, dependencies_.clock);
    auto reimport =
        failed | debounce(reimportQuietTime, scheduler) |
        tryMap([weak, handedOut](const std::vector<Models::Attachment>& attachments) {
            auto self = weak.lock();
            if (!self) return std::vector<ReimportAttachmentsInfo>{};
            return self->makeReimportInfos(attachments, *handedOut);
        }) |
        replaceError(std::vector<ReimportAttachmentsInfo>{}) |
        filter([](const std::vector<ReimportAttachmentsInfo>& infos) { return !infos.empty(); }) |
        sink([weak](std::vector<ReimportAttachmentsInfo> infos) {
            if (auto self = weak.lock()) self->send(StartReimportingFileAttachments{std::move(infos)});
        });
    subscriptions_->store(std::move(reimport), "attachmentsNeedingUploadCreation");

    auto clock = dependencies_.clock;
    clock->schedule(clock->now() + pendingUploadsDelay, queue_, [weak, scheduler] {
        auto self = weak.lock();
        if (!self) return;
        auto uploads = std::make_shared<Database::UploadsPublisher>(self->dependencies_.database,
                                                                    pendingUploadsCheckInterval, scheduler);
        auto pending = AnyPublisher<std::vector<Models::Upload>>(uploads) |
                       sink([](Completion<std::exception_ptr>) {},
                            [weak](std::vector<Models::Upload> due) {
                                for (auto& upload : due) {
                                    auto alive = weak.lock();
                                    if (!alive) return;
                                    alive->send(StartUpload{std::move(upload)});
                                }
                            });
        self->subscriptions_->store(std::move(pending), "pendingUploads");
    });

    tasks_->storedNewTask("deleteOrphanedAttachments", std::nullopt,
                          [weak, failed, handedOut] { return deleteOrphanedAttachments(weak, failed, handedOut); });
}

std::vector<ReimportAttachmentsInfo> DatabaseSideEffect::makeReimportInfos(
    const std::vector<Models::Attachment>& attachments, HandedOut& handedOut) const {
    std::vector<ReimportAttachmentsInfo> infos;
    std::unordered_map<Identifier, std::size_t> bySpace;
    for (const auto& attachment : attachments) {
        if (contains(handedOut, attachment.id)) continue;
        const auto spaces = Database::SpaceTable::getAllContainingItemID(attachment.itemID, *dependencies_.database);
        if (spaces.empty()) continue;
        const auto& space = spaces.front();
        handedOut.access([&](std::unordered_set<Identifier>& ids) { ids.insert(attachment.id); });
        auto [entry, added] = bySpace.try_emplace(space.id, infos.size());
        if (added) infos.push_back({space.id, {}});
        infos[entry->second].attachments.push_back(attachment);
    }
    return infos;
}

Task<void> DatabaseSideEffect::deleteOrphanedAttachments(std::weak_ptr<const DatabaseSideEffect> weak,
                                                         AnyPublisher<std::vector<Models::Attachment>> failed,
                                                         std::shared_ptr<HandedOut> handedOut) {
    auto lists = std::move(failed) | AsyncExtensions::allAsyncValues();
    auto iterator = lists.makeAsyncIterator();
    for (;;) {
        auto list = co_await iterator.next();
        if (!list) co_return;
        auto self = weak.lock();
        if (!self) co_return;
        std::vector<Identifier> orphans;
        for (const auto& attachment : *list) {
            if (contains(*handedOut, attachment.id)) continue;
            if (Database::SpaceTable::getAllContainingItemID(attachment.itemID, *self->dependencies_.database).empty())
                orphans.push_back(attachment.itemID);
        }
        for (const auto& itemID : orphans) {
            // One transaction per item, then the work of what it removed is stopped.
            auto deleting = DeleteItemsIfNeededWorkflow::run(itemID, self->dependencies_.fileSystem,
                                                             self->dependencies_.clients, self->dependencies_.database);
            co_await std::move(deleting);
        }
    }
}

void DatabaseSideEffect::shareSpace(const Identifier& spaceID) const {
    auto& database = *dependencies_.database;
    std::optional<Models::TimelineLink> link;
    try {
        auto timeline = Database::TimelineTable::getForSpaceID(spaceID, database);
        if (!timeline) {
            Logs::database().error("timeline for space id does not exist", {{"spaceID", spaceID.description(), true}});
            return;
        }
        link = Database::TimelineLinkTable::getForTimelineID(timeline->id, database);
        if (!link) {
            link = database.inTransaction(
                [&](SQLite::DatabaseProtocol& db) { return CreateTimelineLinkWorkflow::run(spaceID, db); });
        }
    } catch (...) {
        send(Error{ErrorWhile::gettingTimelineLink, std::current_exception()});
        return;
    }
    const auto account = dependencies_.authentication.currentAccount();
    const auto shareCode = account ? account->shareCode : std::nullopt;
    const AppURL url(AppURL::TimelineLink{link->id, link->symmetricKey, shareCode});
    send(ShowShareSpaceModal{url.url(dependencies_.settings), spaceID});
}

Task<void> DatabaseSideEffect::deleteUploadToMissingSpace(Identifier uploadID) const {
    std::exception_ptr failure;
    try {
        auto upload = Database::UploadTable::getForID(uploadID, *dependencies_.database);
        if (upload) {
            Database::UploadTable::deleteWithID(uploadID, *dependencies_.database);
            auto deleting = DeleteItemsIfNeededWorkflow::run(upload->itemID, dependencies_.fileSystem,
                                                             dependencies_.clients, dependencies_.database);
            co_await std::move(deleting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) send(Error{ErrorWhile::deletingUpload, failure});
}

}  // namespace quoril::ApplicationStore
