#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"

namespace quoril::ApplicationStore {

BackgroundTaskClient BackgroundTaskClient::noop() {
    return BackgroundTaskClient{
        .scheduleSearchIndexTask = []() -> Task<void> { co_return; },
        .scheduleTextExtractionTask = []() -> Task<void> { co_return; },
    };
}

}  // namespace quoril::ApplicationStore
