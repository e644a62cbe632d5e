#include "Authentication/Authentication.hpp"
#include "Authentication/UpdateLock.hpp"
#include "Authentication/UserComposition.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"

namespace quoril::Authentication {

namespace {

// The user lives in the subject; the waiting account only changes under the lock. The composed user is sent
// after the lock is released, so a subscriber may update synchronously.
struct TemporaryState {
    std::shared_ptr<CurrentValueSubject<OptionalUser, Never>> subject =
        CurrentValueSubject<OptionalUser, Never>::make(std::nullopt);
    UpdateLock lock;
    std::optional<Models::CurrentAccount> accountWaitingForDevice;

    template <typename Compose>
    void update(Compose compose) {
        auto user = lock.locked([&] { return compose(subject->value()); });
        subject->send(std::move(user));
    }
};

}  // namespace

Authentication Authentication::temporary() {
    auto state = std::make_shared<TemporaryState>();
    Authentication client;
    client.userPublisher = [state] { return eraseToAnyPublisher(state->subject | removeDuplicates()); };
    client.currentUser = [state] { return state->subject->value(); };
    client.updateCurrentAccount = [state](const AccountTransform& transform) {
        state->update([&](const OptionalUser& current) {
            return composeAfterAccountUpdate(current, transform(accountOf(current)), state->accountWaitingForDevice);
        });
    };
    client.updateCurrentDevice = [state](const DeviceTransform& transform) {
        state->update([&](const OptionalUser& current) {
            return composeAfterDeviceUpdate(current, transform(deviceOf(current)), state->accountWaitingForDevice);
        });
    };
    return client;
}

}  // namespace quoril::Authentication
