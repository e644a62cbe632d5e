#pragma once

#include "Platform/Async/Executor.hpp"

#include <functional>
#include <memory>

namespace quoril {

// What a GUI process binds the main executor to: its event loop's post, and whether the calling thread
// is the main thread (an identity the process takes at start-up). With a backend installed, the main
// executor's work runs on that loop and its isCurrent() is the backend's; without one, MainLoop runs it
// (headless processes and tests).
struct MainExecutorBackend {
    std::function<void(Executor::Work)> post;
    std::function<bool()> isCurrent;
};

// Installs the backend, at start-up before any work is posted to the main executor; null goes back to
// MainLoop. Throws std::invalid_argument for a backend with an empty member.
void setMainExecutorBackend(std::shared_ptr<const MainExecutorBackend> backend);

}  // namespace quoril
