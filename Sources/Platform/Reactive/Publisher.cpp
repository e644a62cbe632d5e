#include "Platform/Reactive/Publisher.hpp"

#include "Platform/Log/Logger.hpp"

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

namespace detail {

void reportReceiveFailure(std::exception_ptr error) noexcept {
    try {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            what = thrown.what();
        } catch (...) {
        }
        static const Logger logger("app.velmora.platform", "reactive");
        logger.error("subscriber threw; subscription cancelled", {logPrivate("error", what)});
    } catch (...) {
        // Logging must not take the delivering thread down with it.
    }
}

}  // namespace detail

}  // namespace quoril
