#include "ApplicationStore/Helpers/IntegrationSignIns.hpp"

namespace quoril::ApplicationStore {

void IntegrationSignIns::begin(const Models::IntegrationType& type, Date now) {
    std::lock_guard lock(mutex_);
    started_.insert_or_assign(std::string(type.rawValue()), now);
}

bool IntegrationSignIns::take(const Models::IntegrationType& type, Date now) {
    std::lock_guard lock(mutex_);
    auto found = started_.find(type.rawValue());
    if (found == started_.end()) return false;
    const Date started = found->second;
    started_.erase(found);
    // A clock set back counts as no time passed; one set far forward ends the wait.
    return now - started < lifetime;
}

}  // namespace quoril::ApplicationStore
