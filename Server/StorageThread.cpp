#include "Server/StorageThread.hpp"

#include "Platform/Log/Logger.hpp"
#include "Server/ServerStorage.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <vector>

namespace quoril::Server {

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "storage");
    return logger;
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

constexpr std::size_t maximumBatch = 256;

// What one job left to do: its continuation when it ran, else its failure.
using Outcome = std::function<void()>;

}  // namespace

StorageThread::StorageThread(ServerStorage& storage) : storage_(storage), thread_([this] { run(); }) {}

StorageThread::~StorageThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StorageThread::submit(Work work, Failure failed) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(work), std::move(failed)});
    }
    wake_.notify_one();
}

void StorageThread::run() {
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            // A bounded group, so that the first answers of a long queue do not wait for the last.
            std::size_t count = std::min(queue_.size(), maximumBatch);
            std::move(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count), std::back_inserter(jobs));
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        }
        runBatch(jobs);
    }
}

void StorageThread::runBatch(std::deque<Job>& jobs) {
    // Each job in its own savepoint inside one transaction: a job that throws undoes only itself.
    auto runJob = [this](Job& job) -> Outcome {
        std::function<void()> continuation;
        try {
            storage_.inTransaction([&] { continuation = job.work(); });
        } catch (...) {
            log().error("storage work failed", {logPublic("error", describe(std::current_exception()))});
            return job.failed;
        }
        return continuation;
    };
    std::vector<Outcome> outcomes;
    try {
        storage_.inTransaction([&] {
            outcomes.clear();
            for (auto& job : jobs) outcomes.push_back(runJob(job));
        });
    } catch (...) {
        // The group did not commit: every job again on its own, so that one job's trouble stays its own.
        log().error("storage batch failed", {logPublic("error", describe(std::current_exception())),
                                             logPublic("jobs", jobs.size())});
        outcomes.clear();
        for (auto& job : jobs) outcomes.push_back(runJob(job));
    }
    for (auto& outcome : outcomes) {
        if (!outcome) continue;
        try {
            outcome();
        } catch (...) {
            log().error("storage continuation failed", {logPublic("error", describe(std::current_exception()))});
        }
    }
}

}  // namespace quoril::Server
