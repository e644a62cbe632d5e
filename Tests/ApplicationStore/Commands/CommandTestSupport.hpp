#pragma once

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace quoril::ApplicationStore::Testing {

// A perform that keeps every action, in the order performed, from any thread.
class RecordedActions {
public:
    Command::Perform perform() {
        return [state = state_](UIAction action) {
            std::lock_guard lock(state->mutex);
            state->actions.push_back(std::move(action));
        };
    }
    std::vector<UIAction> actions() const {
        std::lock_guard lock(state_->mutex);
        return state_->actions;
    }
    // The application actions' case names, in order ("showError", "selectSpace" ...).
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& action : actions()) {
            if (const auto* app = std::get_if<iOSAppAction>(&action))
                names.emplace_back(iOSAppAction::name(app->kind()));
            else
                names.emplace_back(description(action));
        }
        return names;
    }
    template <typename Case>
    std::vector<Case> all() const {
        std::vector<Case> found;
        for (const auto& action : actions()) {
            if (const auto* app = std::get_if<iOSAppAction>(&action); app && app->is<Case>())
                found.push_back(app->get<Case>());
        }
        return found;
    }
    // The one error shown, or null.
    std::exception_ptr shownError() const {
        auto shown = all<iOSAppAction::ShowError>();
        return shown.size() == 1 ? shown.front().error : nullptr;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<UIAction> actions;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline Task<void> awaitHandle(TaskHandle<void> handle) {
    co_await handle.value();
}

// Runs the main loop until the command's task has ended.
inline void finish(const TaskHandle<void>& handle) {
    MainLoop::runUntilComplete(awaitHandle(handle));
}

// The description key of a CommandError, or the type name of any other error.
inline std::string describe(const std::exception_ptr& error) {
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const CommandError& commandError) {
        return "CommandError(" + commandError.errorDescription().value_or("") + ")";
    } catch (const std::exception& other) {
        return other.what();
    }
}

// The underlying error of a CommandError, as the thrown error's what().
inline std::string underlying(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CommandError& commandError) {
        return describe(commandError.underlyingError());
    } catch (...) {
        return "not a CommandError";
    }
}

}  // namespace quoril::ApplicationStore::Testing
