#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Models/Spaces/DayDate.hpp"

#include <functional>
#include <memory>

namespace quoril::ApplicationStore {

// Tells the store when the calendar day changes, while a registered user is signed in and the application
// is active. It starts at once: no start delay, no wait for the initial sync.
class ApplicationProcess : public std::enable_shared_from_this<ApplicationProcess> {
public:
    static std::shared_ptr<ApplicationProcess> make(ApplicationClient::ApplicationClient application,
                                                    Authentication::Authentication authentication,
                                                    std::function<void(Models::DayDate)> onUpdateToday);
    ApplicationProcess(const ApplicationProcess&) = delete;
    ApplicationProcess& operator=(const ApplicationProcess&) = delete;

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    ApplicationProcess(ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
                       std::function<void(Models::DayDate)> onUpdateToday);
    void start();

    const ApplicationClient::ApplicationClient application_;
    const Authentication::Authentication authentication_;
    const std::function<void(Models::DayDate)> onUpdateToday_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
