#include "ApplicationStore/Commands/ReimportFileAttachments.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "Platform/Async/TaskGroup.hpp"

namespace quoril::ApplicationStore {

namespace {

Task<void> reimportOne(Models::Attachment attachment, Identifier spaceID, ReimportFileAttachment reimport,
                       std::function<void(UIAction)> perform) {
    std::exception_ptr failure;
    try {
        auto reimporting = reimport(std::move(attachment), std::move(spaceID));
        co_await std::move(reimporting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) perform(iOSAppAction(iOSAppAction::ShowError{failure}));
}

}  // namespace

TaskHandle<void> reimportFileAttachments(std::vector<ReimportAttachmentsInfo> infos,
                                         ReimportFileAttachment reimportFileAttachment,
                                         std::function<void(UIAction)> perform) {
    return startTask([infos = std::move(infos), reimportFileAttachment = std::move(reimportFileAttachment),
                      perform = std::move(perform)]() -> Task<void> {
        auto all = [&](TaskGroup<void>& group) -> Task<void> {
            for (const auto& info : infos) {
                for (const auto& attachment : info.attachments)
                    group.addTask(reimportOne, attachment, info.spaceID, reimportFileAttachment, perform);
            }
            co_return;
        };
        auto running = withTaskGroup<void>(all);
        co_await std::move(running);
    });
}

}  // namespace quoril::ApplicationStore
