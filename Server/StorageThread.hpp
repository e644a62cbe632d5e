#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quoril::Server {

class ServerStorage;

// The one thread that works on the storage, so that the I/O threads never wait for a commit. Work queued
// while a transaction commits runs together in the next one: one commit for many registrations.
class StorageThread {
public:
    // Runs on the storage thread, inside a transaction; returns what to do once that transaction has
    // committed (answering the client, typically). Throwing undoes only this work's own changes.
    using Work = std::function<std::function<void()>()>;
    // Called instead of the work's continuation when the work threw or its transaction could not commit.
    using Failure = std::function<void()>;

    explicit StorageThread(ServerStorage& storage);
    // Runs what is already queued, then stops.
    ~StorageThread();
    StorageThread(const StorageThread&) = delete;
    StorageThread& operator=(const StorageThread&) = delete;

    void submit(Work work, Failure failed);

private:
    struct Job {
        Work work;
        Failure failed;
    };

    void run();
    void runBatch(std::deque<Job>& jobs);

    ServerStorage& storage_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quoril::Server
