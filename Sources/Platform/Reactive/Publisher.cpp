#include "Platform/Reactive/Publisher.hpp"

namespace quoril {

namespace {

class EmptySubscription final : public Subscription {
public:
    void request(Demand) override {}
    void cancel() override {}
};

}  // namespace

std::shared_ptr<Subscription> emptySubscription() {
    static const auto subscription = std::make_shared<EmptySubscription>();
    return subscription;
}

}  // namespace quoril
