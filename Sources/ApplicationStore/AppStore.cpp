#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Helpers/IntegrationSignIns.hpp"
#include "CombineExtensions/UIScheduler.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"

#include <sodium.h>

#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

namespace quoril::ApplicationStore {

namespace {

// Uniform in [0, 2^64 - 2]: the one excluded value is drawn again.
std::uint64_t randomIdentity() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    std::uint64_t id = std::numeric_limits<std::uint64_t>::max();
    while (id == std::numeric_limits<std::uint64_t>::max()) randombytes_buf(&id, sizeof id);
    return id;
}

}  // namespace

// The set of kept objects, shared by every copy of one AppStore.
struct AppStore::Dependencies {
    std::mutex mutex;
    std::set<std::shared_ptr<const void>> kept;
    IntegrationSignIns integrationSignIns;
};

AppStore::AppStore(Providers providers)
    : id_(randomIdentity()),
      providers_(std::make_shared<const Providers>(std::move(providers))),
      dependencies_(std::make_shared<Dependencies>()) {
    store_ = UIStore::make(providers_->initialState(), providers_->reducer());
}

AnyPublisher<UIStatePtr, Never> AppStore::publisher() const {
    return eraseToAnyPublisher(store_->publisher() | receiveOn(CombineExtensions::UIScheduler::shared()));
}

void AppStore::start(CommandTaskKind kind, Task<void> command) const {
    startCommand(providers_->executors, kind, std::move(command));
}

std::function<void(UIAction)> AppStore::boundPerform() const {
    return [store = *this](UIAction action) { store.perform(std::move(action)); };
}

Date AppStore::now() const {
    if (providers_->now) return providers_->now();
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

IntegrationSignIns& AppStore::integrationSignIns() const {
    return dependencies_->integrationSignIns;
}

void AppStore::keep(std::shared_ptr<const void> dependency) const {
    std::lock_guard lock(dependencies_->mutex);
    dependencies_->kept.insert(std::move(dependency));
}

}  // namespace quoril::ApplicationStore
