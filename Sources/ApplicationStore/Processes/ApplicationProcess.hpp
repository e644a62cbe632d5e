#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"

#include <functional>
#include <memory>

namespace quoril::ApplicationStore {

// Hands the application's current day to a callback while the application is active and a registered user
// is signed in.
class ApplicationProcess {
public:
    // Called from the process's own task, never on the main thread.
    using OnUpdateToday = std::function<void(const ApplicationClient::DayDate&)>;

    ApplicationProcess(ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
                       RunningState runningState, OnUpdateToday onUpdateToday);
    ApplicationProcess(const ApplicationProcess&) = delete;
    ApplicationProcess& operator=(const ApplicationProcess&) = delete;
    ~ApplicationProcess();

    const std::shared_ptr<ProcessState>& state() const { return state_; }

private:
    const ApplicationClient::ApplicationClient application_;
    const Authentication::Authentication authentication_;
    const OnUpdateToday onUpdateToday_;
    std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
