#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/StorageThread.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quoril::Server {
namespace {

// Real storage that counts its outermost transactions and can fail its next commits.
class CountingStorage final : public ServerStorage {
public:
    SQLiteServerStorage inner{":memory:"};
    int transactions = 0;
    int failingCommits = 0;
    int depth = 0;

    void inTransaction(const std::function<void()>& work) override {
        bool outermost = depth == 0;
        if (outermost) ++transactions;
        inner.inTransaction([&] {
            ++depth;
            try {
                work();
            } catch (...) {
                --depth;
                throw;
            }
            --depth;
            if (outermost && failingCommits > 0) {
                --failingCommits;
                throw std::runtime_error("disk full");
            }
        });
    }
    std::optional<DeviceRecord> device(const std::string& id) override { return inner.device(id); }
    void saveRegistration(const DeviceRecord& device, const ChallengeRecord& challenge, std::int64_t now,
                          std::int64_t unverifiedBefore) override {
        inner.saveRegistration(device, challenge, now, unverifiedBefore);
    }
    std::optional<ChallengeRecord> challenge(const std::string& id) override { return inner.challenge(id); }
    bool completeChallenge(const std::string& challengeID) override { return inner.completeChallenge(challengeID); }
    void deleteChallenge(const std::string& challengeID) override { inner.deleteChallenge(challengeID); }
    bool rememberNonce(const std::string& deviceID, const Data& random, std::int64_t expiresAt,
                       std::int64_t now) override {
        return inner.rememberNonce(deviceID, random, expiresAt, now);
    }
};

DeviceRecord deviceNamed(std::string id) {
    return DeviceRecord{std::move(id), "Desk", "blue.1", std::nullopt, Data(32, 1), Data(32, 2), false, false, 100};
}

ChallengeRecord challengeOf(const std::string& deviceID) {
    return ChallengeRecord{"challenge-" + deviceID, deviceID, Data(32, 3), 1000};
}

// The outcomes of submitted work, in the order they arrive, and a way to wait for them.
struct Outcomes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> seen;

    void add(std::string outcome) {
        {
            std::lock_guard lock(mutex);
            seen.push_back(std::move(outcome));
        }
        changed.notify_all();
    }
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return seen.size() >= count; });
        return seen;
    }
};

// A gate the first piece of work waits at, so that the next ones queue up behind it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

StorageThread::Work save(CountingStorage& storage, const std::string& id, Outcomes& outcomes) {
    return [&storage, id, &outcomes]() -> std::function<void()> {
        storage.saveRegistration(deviceNamed(id), challengeOf(id), 0, -1);
        return [&storage, id, &outcomes] {
            // Continuations run after the commit: what the work saved is there to read.
            outcomes.add(storage.device(id) ? id + " saved" : id + " missing");
        };
    };
}

StorageThread::Failure failure(const std::string& id, Outcomes& outcomes) {
    return [id, &outcomes] { outcomes.add(id + " failed"); };
}

TEST(StorageThread, WorkThatWaitsIsCommittedTogether) {
    CountingStorage storage;
    Outcomes outcomes;
    Gate gate;
    StorageThread thread(storage);
    thread.submit(
        [&]() -> std::function<void()> {
            gate.pass();
            return [&] { outcomes.add("first"); };
        },
        failure("first", outcomes));
    gate.waitUntilEntered();
    for (std::string id : {"a", "b", "c"}) thread.submit(save(storage, id, outcomes), failure(id, outcomes));
    gate.release();
    EXPECT_EQ(outcomes.waitFor(4), (std::vector<std::string>{"first", "a saved", "b saved", "c saved"}));
    EXPECT_EQ(storage.transactions, 2);
}

// Work that throws undoes only its own changes and gets its failure; the rest of its group commits.
// A group whose commit fails is run again piece by piece.
TEST(StorageThread, AFailureStaysWithItsWork) {
    CountingStorage storage;
    Outcomes outcomes;
    Gate gate;
    {
        StorageThread thread(storage);
        thread.submit(
            [&]() -> std::function<void()> {
                gate.pass();
                return nullptr;
            },
            failure("gate", outcomes));
        gate.waitUntilEntered();
        thread.submit(save(storage, "a", outcomes), failure("a", outcomes));
        thread.submit(
            [&]() -> std::function<void()> {
                storage.saveRegistration(deviceNamed("b"), challengeOf("b"), 0, -1);
                throw std::runtime_error("refused");
            },
            failure("b", outcomes));
        thread.submit(save(storage, "c", outcomes), failure("c", outcomes));
        gate.release();
        EXPECT_EQ(outcomes.waitFor(3), (std::vector<std::string>{"a saved", "b failed", "c saved"}));
        EXPECT_FALSE(storage.device("b"));

        storage.failingCommits = 1;
        thread.submit(save(storage, "d", outcomes), failure("d", outcomes));
        EXPECT_EQ(outcomes.waitFor(4).back(), "d saved");
    }
    EXPECT_TRUE(storage.device("d"));
}

// A group of activities whose commit fails, and whose pieces fail again on their own: each is answered with
// its failure, and none leaves a trace (no offset taken, no entry, no other row of its change).
TEST(StorageThread, AGroupThatCannotCommitFailsEveryActivityAndStoresNone) {
    CountingStorage storage;
    SQLiteSyncStorage logs(storage.inner);
    Outcomes outcomes;
    Gate gate;
    auto activity = [&](const std::string& id) -> StorageThread::Work {
        return [&, id]() -> std::function<void()> {
            storage.saveRegistration(deviceNamed(id), challengeOf(id), 0, -1);
            LogEntry entry = logs.append("timelines", "T", "add_item_to_space_activity", JSON::dictionary(), "now");
            return [&outcomes, id, offset = entry.offset] { outcomes.add(id + " at " + std::to_string(offset)); };
        };
    };
    StorageThread thread(storage);
    thread.submit(
        [&]() -> std::function<void()> {
            gate.pass();
            // The group behind this one and each of its pieces run again alone: four commits, all failing.
            return [&] { storage.failingCommits = 4; };
        },
        failure("gate", outcomes));
    gate.waitUntilEntered();
    for (std::string id : {"a", "b", "c"}) thread.submit(activity(id), failure(id, outcomes));
    gate.release();
    EXPECT_EQ(outcomes.waitFor(3), (std::vector<std::string>{"a failed", "b failed", "c failed"}));
    EXPECT_EQ(storage.transactions, 5);
    EXPECT_EQ(logs.maxOffset("timelines", "T"), 0);
    EXPECT_TRUE(logs.entries("timelines", "T", 0, 100).empty());
    for (std::string id : {"a", "b", "c"}) EXPECT_FALSE(storage.device(id)) << id;

    // The log goes on from where the last commit left it.
    thread.submit(activity("d"), failure("d", outcomes));
    EXPECT_EQ(outcomes.waitFor(4).back(), "d at 1");
}

TEST(StorageThread, QueuedWorkRunsBeforeTheThreadEnds) {
    CountingStorage storage;
    Outcomes outcomes;
    {
        StorageThread thread(storage);
        for (std::string id : {"a", "b"}) thread.submit(save(storage, id, outcomes), failure(id, outcomes));
    }
    EXPECT_EQ(outcomes.seen, (std::vector<std::string>{"a saved", "b saved"}));
}

}  // namespace
}  // namespace quoril::Server
