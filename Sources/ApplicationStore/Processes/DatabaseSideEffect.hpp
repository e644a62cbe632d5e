#pragma once

#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/State/iOSAppState.hpp"
#include "ApplicationStore/Workflows/LocalDeletionWorkflows.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "CombineExtensions/KeyedSubscriptionStore.hpp"
#include "FileSystem/FileSystem.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Synchronized/Locked.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// The background work that follows from what the database holds rather than from one action: while a
// registered user is signed in it hands failed encodings back for re-import (grouped by space), deletes the
// items of those that are in no space any more, and hands every due upload out; at any time it answers share
// requests with the space's link and cleans up uploads refused for a missing space.
class DatabaseSideEffect : public std::enable_shared_from_this<DatabaseSideEffect> {
public:
    struct DidFailToUploadToMissingSpace {
        Identifier uploadID;
    };
    struct ShareSpace {
        Identifier spaceID;
    };
    using InputAction = std::variant<DidFailToUploadToMissingSpace, ShareSpace>;

    enum class ErrorWhile { deletingUpload, gettingTimelineLink, updatingAttachment };
    // The localization key of the description under which the error is shown.
    static std::string_view descriptionKey(ErrorWhile errorWhile);

    struct Error {
        ErrorWhile errorWhile;
        std::exception_ptr error;
        friend bool operator==(const Error& left, const Error& right) {
            return left.errorWhile == right.errorWhile && left.error == right.error;
        }
    };
    struct ShowShareSpaceModal {
        URL url;
        Identifier spaceID;
        friend bool operator==(const ShowShareSpaceModal&, const ShowShareSpaceModal&) = default;
    };
    struct StartReimportingFileAttachments {
        std::vector<ReimportAttachmentsInfo> infos;
        friend bool operator==(const StartReimportingFileAttachments&, const StartReimportingFileAttachments&) = default;
    };
    struct StartUpload {
        Models::Upload upload;
        friend bool operator==(const StartUpload&, const StartUpload&) = default;
    };
    using DatabaseEvent = std::variant<Error, ShowShareSpaceModal, StartReimportingFileAttachments, StartUpload>;

    struct Dependencies {
        std::shared_ptr<Database::Database> database;
        FileSystem fileSystem;
        // The imports, search entries and transfers to stop for what local deletion removed.
        LocalDeletionClients clients;
        Authentication::Authentication authentication;
        LocalEnvironment::SettingsStore settings;
        std::shared_ptr<Clock> clock = Clock::continuous();
    };

    static constexpr std::chrono::seconds pendingUploadsDelay{5};
    static constexpr double pendingUploadsCheckInterval = 5;
    static constexpr std::chrono::milliseconds reimportQuietTime{500};

    // Starts following the signed-in user at once.
    static std::shared_ptr<DatabaseSideEffect> make(Dependencies dependencies);
    DatabaseSideEffect(const DatabaseSideEffect&) = delete;
    DatabaseSideEffect& operator=(const DatabaseSideEffect&) = delete;

    // Hands an input to its handler and returns at once.
    void receive(InputAction input);
    // Ends the events: the store's requests have ended.
    void finish();
    // Every event to every subscriber attached when it is sent; nothing is replayed. Sent from any thread.
    AnyPublisher<DatabaseEvent, Never> events() const;

    // Starts the observations for a registered user, stops them for anyone else.
    void update(const std::optional<Models::CurrentUser>& user);
    // The failed attachments that are not handed out yet, grouped by the first space (by name) holding their
    // item; those in no space are left out. Marks what it returns as handed out.
    std::vector<ReimportAttachmentsInfo> makeReimportInfos(const std::vector<Models::Attachment>& attachments,
                                                           Locked<std::unordered_set<Identifier>>& handedOut) const;
    // Answers a share request with the URL of the space's link, creating the link when the timeline has none.
    void shareSpace(const Identifier& spaceID) const;
    // Removes an upload refused for a missing space, with its item when no space holds the item.
    Task<void> deleteUploadToMissingSpace(Identifier uploadID) const;

private:
    explicit DatabaseSideEffect(Dependencies dependencies);
    void startObserving();
    void send(DatabaseEvent event) const;
    static Task<void> deleteOrphanedAttachments(std::weak_ptr<const DatabaseSideEffect> weak,
                                                AnyPublisher<std::vector<Models::Attachment>> failed,
                                                std::shared_ptr<Locked<std::unordered_set<Identifier>>> handedOut);

    const Dependencies dependencies_;
    const std::shared_ptr<Executor> queue_ = makeSerialQueue("app.velmora.databasesideeffect");
    const std::shared_ptr<PassthroughSubject<DatabaseEvent, Never>> subject_ =
        PassthroughSubject<DatabaseEvent, Never>::make();
    const std::shared_ptr<CombineExtensions::KeyedSubscriptionStore> subscriptions_ =
        CombineExtensions::KeyedSubscriptionStore::make();
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
