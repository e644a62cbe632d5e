#include "ApplicationStore/Processes/UpdateIntegrationsProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Platform/Async/AsyncTimerSequence.hpp"

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("update-integrations-process");
    return logger;
}

}  // namespace

UpdateIntegrationsProcess::UpdateIntegrationsProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

std::shared_ptr<UpdateIntegrationsProcess> UpdateIntegrationsProcess::make(Dependencies dependencies) {
    if (!dependencies.now) dependencies.now = [] { return Workflow::now(); };
    auto process = std::shared_ptr<UpdateIntegrationsProcess>(new UpdateIntegrationsProcess(std::move(dependencies)));
    std::weak_ptr<const UpdateIntegrationsProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser user) -> Task<void> {
            if (auto self = weak.lock()) {
                auto updating = self->update(std::move(user));
                co_await std::move(updating);
            }
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) {
                auto stopping = self->stop();
                co_await std::move(stopping);
            }
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = false}, process->dependencies_.delay,
                          process->dependencies_.runningState));
    process->state_->follow();
    return process;
}

Task<void> UpdateIntegrationsProcess::update(Models::CurrentUser currentUser) const {
    std::weak_ptr<const UpdateIntegrationsProcess> weak = shared_from_this();
    tasks_->storedTask("update-integrations", std::nullopt,
                       [weak, currentUser = std::move(currentUser)] { return refreshPeriodically(weak, currentUser); });
    co_return;
}

Task<void> UpdateIntegrationsProcess::stop() const {
    tasks_->cancelAll();
    co_return;
}

Task<void> UpdateIntegrationsProcess::refreshPeriodically(std::weak_ptr<const UpdateIntegrationsProcess> weak,
                                                          Models::CurrentUser currentUser) {
    std::shared_ptr<Clock> clock;
    if (auto self = weak.lock()) {
        clock = self->dependencies_.clock;
        // A copy, so that the wait does not keep the process alive.
        auto notifier = self->dependencies_.syncNotifier;
        self.reset();
        auto waiting = notifier.isNotSyncing();
        co_await std::move(waiting);
    } else {
        co_return;
    }
    if (auto self = weak.lock()) self->refresh(currentUser);
    auto ticks = AsyncTimerSequence(refreshPeriod, clock).makeAsyncIterator();
    while (true) {
        auto ticking = ticks.next();
        auto tick = co_await std::move(ticking);
        if (!tick || TaskBase::isCancelled()) co_return;
        if (auto self = weak.lock()) self->refresh(currentUser);
    }
}

void UpdateIntegrationsProcess::refresh(const Models::CurrentUser& currentUser) const {
    const auto& account = currentUser.account();
    if (!account) return;
    const auto visible = dependencies_.focus.getVisibleItemIDs();
    const std::vector<Identifier> itemIDs(visible.begin(), visible.end());
    try {
        dependencies_.database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            queueIntegrationRefresh(itemIDs, *account, dependencies_.now(), transaction);
        });
    } catch (...) {
        log().error("could not update integrations", {logPrivate("error", errorDescription(std::current_exception()))});
    }
}

void UpdateIntegrationsProcess::queueIntegrationRefresh(const std::vector<Identifier>& itemIDs,
                                                        const Models::CurrentAccount& account, Date now,
                                                        SQLite::DatabaseProtocol& database) {
    using Link = Models::AttachmentEncryptedMetadataType::Link;
    for (const auto& attachment : Database::AttachmentTable::getAllNeedingPeriodicUpdate(itemIDs, database)) {
        auto url = attachment.integrationURL();
        if (!url || !account.hasCredentialsForIntegrationURL(url->absoluteString())) continue;
        const auto type = attachment.encryptedMetadata.type();
        const auto* link = type.as<Link>();
        if (!link) continue;
        if (link->integration && now - link->integration->updatedAt() <= stalenessLimit) continue;
        Database::AttachmentNeedingProcessingTable::insertOrIgnore(
            {attachment.id, Models::AttachmentNeedingProcessing::Kind::thumbnail, now}, database);
    }
}

}  // namespace quoril::ApplicationStore
