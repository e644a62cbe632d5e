#pragma once

#include "Authentication/Authentication.hpp"
#include "LocalEnvironment/SecureStoreRecords.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quoril::Authentication::Testing {

using LocalEnvironment::Testing::keyPair;
using LocalEnvironment::Testing::keyPairs;
using Models::CurrentAccount;
using Models::CurrentDevice;
using Models::CurrentUser;
using OptionalUser = std::optional<CurrentUser>;

inline CurrentDevice device(std::string_view id = "ZGV2aWNl") {
    auto device = LocalEnvironment::Testing::sampleDevice();
    device.id = Identifier::fromBase64URLEncoded(id);
    return device;
}

inline CurrentAccount account(std::int64_t generation = 42, std::string_view id = "YWNjb3VudA") {
    auto account = LocalEnvironment::Testing::sampleAccount();
    account.id = Identifier::fromBase64URLEncoded(id);
    account.generation = generation;
    return account;
}

// Every value a subscriber of userPublisher receives, from the subscription on.
class Recorder {
public:
    explicit Recorder(const Authentication& client)
        : values_(std::make_shared<Values>()),
          subscription_(client.userPublisher() | sink([values = values_](const OptionalUser& user) {
                            std::lock_guard guard(values->mutex);
                            values->list.push_back(user);
                        })) {}

    std::vector<OptionalUser> values() const {
        std::lock_guard guard(values_->mutex);
        return values_->list;
    }

private:
    struct Values {
        std::mutex mutex;
        std::vector<OptionalUser> list;
    };
    // Made before the subscription, which delivers the current value at once.
    std::shared_ptr<Values> values_;
    AnyCancellable subscription_;
};

}  // namespace quoril::Authentication::Testing
