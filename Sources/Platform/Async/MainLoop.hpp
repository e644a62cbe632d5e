#pragma once

#include <cstddef>

namespace quoril {

// Runs the main executor's work on the calling thread, for tests and processes without a GUI. Only one
// thread runs the loop at a time; while it runs work, mainExecutor()->isCurrent() is true on it.
class MainLoop {
public:
    // Runs queued work, and work that work queues, until none is left; returns how many items ran.
    static std::size_t drain();
    // Runs work as it arrives until stop() is called (from any thread, or from the work itself).
    static void run();
    static void stop();
};

}  // namespace quoril
