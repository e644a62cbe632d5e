#pragma once

#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Synchronized/Locked.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace quoril::ApplicationStore {

// Keeps the process's database resumed while background work that may run with the application inactive is
// under way. Suspension is process-wide, so the brackets are counted: the database is suspended only when the
// last open bracket closes while the application is inactive, never under another routine still working.
class SuspensionBracket {
public:
    // What acts on the database; the process's database by default.
    struct Suspension {
        std::function<void()> resume;
        std::function<void()> suspend;
        static Suspension database();
    };

    // Opens a bracket: resumes the database and follows the application's activity until closed.
    explicit SuspensionBracket(AnyPublisher<bool, Never> isActive, Suspension suspension = Suspension::database());
    SuspensionBracket(const SuspensionBracket&) = delete;
    SuspensionBracket& operator=(const SuspensionBracket&) = delete;
    // Closes it: the last bracket to close suspends the database unless the application is active.
    ~SuspensionBracket();

    // Brackets open in the process now.
    static std::int64_t openCount();

private:
    Suspension suspension_;
    std::shared_ptr<Locked<bool>> isActive_ = std::make_shared<Locked<bool>>(false);
    AnyCancellable subscription_;
};

}  // namespace quoril::ApplicationStore
