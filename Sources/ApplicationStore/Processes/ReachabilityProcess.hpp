#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "ReachabilityClient/ReachabilityClient.hpp"
#include "Synchronized/Locked.hpp"

#include <functional>
#include <memory>

namespace quoril::ApplicationStore {

// Tells the store when the network connection comes or goes while a registered user is signed in. Only real
// changes are reported, measured against the last state told (or the state when the process was made), also
// across stops and starts.
class ReachabilityProcess : public std::enable_shared_from_this<ReachabilityProcess> {
public:
    static std::shared_ptr<ReachabilityProcess> make(ApplicationClient::ApplicationClient application,
                                                     Authentication::Authentication authentication,
                                                     ReachabilityClient reachability,
                                                     std::function<void(bool)> reachabilityChanged);
    ReachabilityProcess(const ReachabilityProcess&) = delete;
    ReachabilityProcess& operator=(const ReachabilityProcess&) = delete;

    const std::shared_ptr<ProcessState>& state() const { return state_; }

private:
    ReachabilityProcess(ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
                        ReachabilityClient reachability, std::function<void(bool)> reachabilityChanged);
    void start();

    const ReachabilityClient reachability_;
    const std::function<void(bool)> reachabilityChanged_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<Locked<bool>> currentStatus_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
