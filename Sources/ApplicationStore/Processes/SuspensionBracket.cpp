#include "ApplicationStore/Processes/SuspensionBracket.hpp"

#include "Database/Database.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <mutex>

namespace quoril::ApplicationStore {

namespace {

// The open brackets of the process; the lock also orders each resume and suspend with the count's change.
struct OpenBrackets {
    std::mutex mutex;
    std::int64_t count = 0;
};

OpenBrackets& openBrackets() {
    static OpenBrackets brackets;
    return brackets;
}

}  // namespace

SuspensionBracket::Suspension SuspensionBracket::Suspension::database() {
    return {[] { Database::Database::resume(); }, [] { Database::Database::suspend(); }};
}

SuspensionBracket::SuspensionBracket(AnyPublisher<bool, Never> isActive, Suspension suspension)
    : suspension_(std::move(suspension)) {
    {
        auto& brackets = openBrackets();
        std::lock_guard lock(brackets.mutex);
        ++brackets.count;
        suspension_.resume();
    }
    subscription_ = std::move(isActive) | sink([active = isActive_](bool value) {
                        active->access([&](bool& stored) { stored = value; });
                    });
}

SuspensionBracket::~SuspensionBracket() {
    subscription_.cancel();
    const bool active = isActive_->access([](const bool& value) { return value; });
    auto& brackets = openBrackets();
    std::lock_guard lock(brackets.mutex);
    --brackets.count;
    if (brackets.count == 0 && !active) suspension_.suspend();
}

std::int64_t SuspensionBracket::openCount() {
    auto& brackets = openBrackets();
    std::lock_guard lock(brackets.mutex);
    return brackets.count;
}

}  // namespace quoril::ApplicationStore
