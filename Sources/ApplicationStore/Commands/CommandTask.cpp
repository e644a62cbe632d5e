#include "ApplicationStore/Commands/CommandTask.hpp"

#include <stdexcept>

namespace quoril::ApplicationStore {

TaskHandle<void> startCommand(const CommandExecutors& executors, CommandTaskKind kind, Task<void> command) {
    auto run = [](Task<void> body) -> Task<void> { co_await std::move(body); };
    auto pool = executors.pool ? executors.pool : taskPool();
    auto main = executors.main ? executors.main : mainExecutor();
    switch (kind) {
        case CommandTaskKind::pool:
            return detail::startOn(std::move(pool), TaskBase::currentPriority(), std::stop_source(), run,
                                   std::move(command));
        case CommandTaskKind::main:
            return detail::startOn(std::move(main), TaskBase::currentPriority(), std::stop_source(), run,
                                   std::move(command));
        case CommandTaskKind::detached:
            return detail::startOn(std::move(pool), TaskPriority::medium, std::stop_source(), run, std::move(command));
    }
    throw std::logic_error("unknown command task kind");
}

}  // namespace quoril::ApplicationStore
