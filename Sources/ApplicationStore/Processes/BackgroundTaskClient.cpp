#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"

#include "Platform/Async/TaskHandle.hpp"
#include "Synchronized/Locked.hpp"

#include <unordered_map>
#include "Database/Database.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"

namespace quoril::ApplicationStore {

namespace {

struct Catalyst {
    ApplicationClient::ApplicationClient application;
    Authentication::Authentication authentication;
    std::shared_ptr<Database::Database> database;
    BackgroundWork::AttachmentOperation index;
    BackgroundWork::AttachmentOperation extractText;
    std::optional<std::string> searchIndexID;
    std::optional<std::string> textExtractionID;
    std::optional<std::string> deleteProcessedActivitiesID;
    // One running task per identifier, created and stored in one locked step. Each entry carries its own
    // token, so a cancelled task that ends late never removes a newer task stored under the same identifier.
    struct Entry {
        std::shared_ptr<const int> token;
        std::function<void()> cancel;
    };
    using Running = Locked<std::unordered_map<std::string, Entry>>;
    std::shared_ptr<Running> running = std::make_shared<Running>(std::unordered_map<std::string, Entry>{});

    template <typename Work>
    void startTaskIfNeeded(const std::optional<std::string>& identifier, Work work) const {
        if (!identifier) return;
        std::weak_ptr<Running> table = running;
        running->access([&](std::unordered_map<std::string, Entry>& entries) {
            if (entries.contains(*identifier)) return;
            auto token = std::make_shared<const int>(0);
            auto task = startTask(TaskPriority::utility,
                                  [work = std::move(work), table, key = *identifier, token]() -> Task<void> {
                                      try {
                                          auto working = work();
                                          co_await std::move(working);
                                      } catch (...) {
                                      }
                                      auto alive = table.lock();
                                      if (!alive) co_return;
                                      alive->access([&](std::unordered_map<std::string, Entry>& current) {
                                          auto found = current.find(key);
                                          if (found != current.end() && found->second.token == token) current.erase(found);
                                      });
                                  });
            entries.emplace(*identifier, Entry{token, [task] { task.cancel(); }});
        });
    }
    void cancelAll() const {
        auto taken = running->access([](std::unordered_map<std::string, Entry>& entries) {
            auto all = std::move(entries);
            entries.clear();
            return all;
        });
        for (auto& [key, entry] : taken) entry.cancel();
    }
    void searchIndexIfDue() const {
        if (!authentication.currentUser()) return;
        try {
            if (Database::AttachmentNeedingProcessingTable::getAllNeedingSearchIndexing(*database).empty()) return;
        } catch (...) {
            return;
        }
        startTaskIfNeeded(searchIndexID, [application = application, database = database, index = index] {
            return BackgroundWork::performSearchIndexing(application, database, index);
        });
    }
    void textExtractionIfDue() const {
        auto user = authentication.currentUser();
        if (!user) return;
        try {
            if (Database::AttachmentNeedingProcessingTable::getAllNeedingAdvancedTextExtraction(*database).empty()) return;
        } catch (...) {
            return;
        }
        startTaskIfNeeded(textExtractionID,
                          [application = application, database = database, user = *user, extract = extractText]() -> Task<void> {
                              auto running = BackgroundWork::performAdvancedTextExtraction(
                                  application, database, user, extract, BackgroundTaskClient::textExtractionBatchSize);
                              co_await std::move(running);
                          });
    }
    void deleteProcessedActivitiesIfDue() const {
        if (!authentication.currentUser()) return;
        try {
            if (!Database::ActivityTable::hasProcessedActivitiesNeedingDeletion(*database)) return;
        } catch (...) {
            return;
        }
        startTaskIfNeeded(deleteProcessedActivitiesID, [application = application, database = database]() -> Task<void> {
            auto running = BackgroundWork::performProcessedActivityDeletion(
                application, database, BackgroundTaskClient::processedActivitiesBatchSize);
            co_await std::move(running);
        });
    }
};

}  // namespace

BackgroundTaskClient BackgroundTaskClient::catalystProduction(ApplicationClient::ApplicationClient application,
                                                              Authentication::Authentication authentication,
                                                              std::shared_ptr<Database::Database> database,
                                                              LocalEnvironment::LocalEnvironment environment,
                                                              BackgroundWork::AttachmentOperation index,
                                                              BackgroundWork::AttachmentOperation extractText) {
    auto catalyst = std::make_shared<Catalyst>(Catalyst{std::move(application), std::move(authentication),
                                                        std::move(database), std::move(index), std::move(extractText),
                                                        environment.backgroundSearchIndexTaskIdentifier(),
                                                        environment.backgroundTextExtractionTaskIdentifier(),
                                                        environment.backgroundDeleteProcessedActivitiesTaskIdentifier()});
    BackgroundTaskClient client;
    client.registerForBackgroundTasks = [catalyst] {
        catalyst->searchIndexIfDue();
        catalyst->textExtractionIfDue();
        catalyst->deleteProcessedActivitiesIfDue();
    };
    client.scheduleDeleteProcessedActivitiesTask = [catalyst]() -> Task<void> {
        catalyst->deleteProcessedActivitiesIfDue();
        co_return;
    };
    client.scheduleSearchIndexTask = [catalyst]() -> Task<void> {
        catalyst->searchIndexIfDue();
        co_return;
    };
    client.scheduleTextExtractionTask = [catalyst]() -> Task<void> {
        catalyst->textExtractionIfDue();
        co_return;
    };
    client.unregisterAllBackgroundTasks = [catalyst]() -> Task<void> {
        catalyst->cancelAll();
        co_return;
    };
    return client;
}

BackgroundTaskClient BackgroundTaskClient::noop() {
    const auto nothing = []() -> Task<void> { co_return; };
    return {[] {}, nothing, nothing, nothing, nothing};
}

}  // namespace quoril::ApplicationStore
