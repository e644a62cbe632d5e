#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quoril {

// Where work runs. Every executor of the async runtime (the main executor, the task pool, the global
// pool, serial queues, actors' queues) is one of these; schedulers and tasks only see this interface.
class Executor {
public:
    using Work = std::function<void()>;

    virtual ~Executor() = default;
    // Never runs the work inside the call. Serial executors run posted work in order, one at a time.
    virtual void post(Work work) = 0;
    // Whether the calling thread is running work of this executor right now.
    virtual bool isCurrent() const = 0;
};

// The main executor: the process's main queue. Headless processes and tests drain it themselves;
// a GUI process binds it to its event loop.
std::shared_ptr<Executor> mainExecutor();
// Where task bodies run (at least four threads).
std::shared_ptr<Executor> taskPool();
// Threads for blocking work.
std::shared_ptr<Executor> globalPool();
// A labelled first-in, first-out queue that runs one item at a time on the target pool: the task pool, or
// the global pool for a queue whose items block. Throws std::invalid_argument for any other target.
std::shared_ptr<Executor> makeSerialQueue(std::string label, std::shared_ptr<Executor> target = taskPool());

}  // namespace quoril
