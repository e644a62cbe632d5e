#include "Encryption/OperationQueue.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace quoril::Encryption {
namespace {

TEST(OperationQueue, TheDiscreteEncryptionQueueRunsAtMostTwoOperationsAtOnceInOrder) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, mostRunning = 0, finished = 0;
    bool released = false;
    std::vector<int> started;
    const auto queue = std::dynamic_pointer_cast<OperationQueue>(discreteEncryptionQueue());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->name(), "app.velmora.encryption.discrete");
    for (int i = 0; i < 3; ++i) {
        queue->post([&, i, queue = queue.get()] {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(queue->isCurrent());
            started.push_back(i);
            mostRunning = std::max(mostRunning, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            --running;
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return running == 2; });
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<int>{0, 1}));  // the third waits while two run
    released = true;
    changed.notify_all();
    changed.wait(lock, [&] { return finished == 3; });
    EXPECT_EQ(mostRunning, 2);
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(queue->isCurrent());
}

}  // namespace
}  // namespace quoril::Encryption
