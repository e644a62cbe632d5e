#pragma once

#include "Platform/Async/Executor.hpp"

#include <memory>

namespace quoril {

// Runs the work inside this call when the executor lets the calling thread take its turn now: a serial
// queue with nothing queued or running, called from a thread of the pool the queue runs on (the work then
// runs as the queue's item, isCurrent() included, and later items wait for it as usual). Anything else is
// posted as post() does, a call from the queue's own work included, so the queue's order always holds.
// For work the caller would otherwise hand to another thread only to wait for it: it saves the thread hop.
void dispatch(const std::shared_ptr<Executor>& executor, Executor::Work work);

}  // namespace quoril
