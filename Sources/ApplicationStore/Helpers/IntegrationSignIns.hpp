#pragma once

#include "Models/Accounts/IntegrationType.hpp"
#include "Platform/Foundation/Date.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace quoril::ApplicationStore {

// The integration sign-ins this process started: a sign-in callback link is taken only for an integration
// whose sign-in page this process opened in the last ten minutes, and only once. Any web page can open a
// link of our scheme, so a callback nobody asked for would otherwise connect the account to the page's
// choice of workspace.
class IntegrationSignIns {
public:
    static constexpr std::chrono::minutes lifetime{10};

    // Called when the sign-in page of the integration is opened.
    void begin(const Models::IntegrationType& type, Date now);
    // Whether a callback of the type is expected now; true at most once per begin.
    bool take(const Models::IntegrationType& type, Date now);

private:
    std::mutex mutex_;
    std::map<std::string, Date, std::less<>> started_;
};

}  // namespace quoril::ApplicationStore
