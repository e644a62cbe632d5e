#pragma once

#include "Database/Database.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"
#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Date.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Database {

// The queue of outgoing activities as batches ready to send: one group per channel topic, in ascending
// order of the target identifier, each in the order its activities must be sent. A timeline link waits
// for its timeline to exist on the server, and an item's removal waits while a pending addition of the
// item is queued. Every iterator watches the queue afresh; all iterators of one sequence (and its copies)
// share what the sender has finished and the pause it asked for. A row that does not decode is logged and
// skipped; a failing query ends the iteration with its error.
class OutgoingActivitySequence {
    class Regulator;

public:
    // One activity of a batch: it hands out the activity only while it may be sent.
    class Output {
    public:
        // "accounts:", "devices:" or "timelines:" and the target's identifier, as published.
        std::string topic() const;
        // The activity as it was published.
        const Models::OutgoingActivity& publishedActivity() const { return activity_; }
        // After any pause the sender asked for: the activity's current row, or none when it was finished,
        // deleted or marked failed, or the sequence is gone.
        Task<std::optional<Models::OutgoingActivity>> activity() const;
        // The server accepted it: it is handed out no more while its row keeps being delivered.
        void finish() const;
        // Hands out nothing before the date; a pause already set stays as it is.
        void throttle(Date until) const;

    private:
        friend class Regulator;
        Output(Models::OutgoingActivity activity, std::weak_ptr<Regulator> regulator,
               std::shared_ptr<Database> database);
        // Takes copies, so that the hand-out does not depend on the output living on.
        static Task<std::optional<Models::OutgoingActivity>> handOut(Models::OutgoingActivity activity,
                                                                     std::weak_ptr<Regulator> weakRegulator,
                                                                     std::shared_ptr<Database> database);

        Models::OutgoingActivity activity_;
        std::weak_ptr<Regulator> regulator_;
        std::shared_ptr<Database> database_;
    };

    using Group = std::vector<Output>;
    using Batch = std::vector<Group>;

    class Iterator {
    public:
        // The next batch (never empty, nor any of its groups); none once the watch has ended.
        Task<std::optional<Batch>> next();

    private:
        friend class OutgoingActivitySequence;
        Iterator(AnyAsyncIterator<Batch> iterator, std::shared_ptr<Regulator> regulator)
            : iterator_(std::move(iterator)), regulator_(std::move(regulator)) {}

        AnyAsyncIterator<Batch> iterator_;
        std::shared_ptr<Regulator> regulator_;
    };

    // Pauses are slept on the clock; now gives the current date (the system's when none is given).
    explicit OutgoingActivitySequence(std::shared_ptr<Database> database,
                                      std::shared_ptr<Clock> clock = Clock::continuous(),
                                      std::function<Date()> now = nullptr);

    // Subscribes at once: a batch published before the first next() waits for it.
    Iterator makeAsyncIterator() const;

    // The pending activities by target, groups in ascending order of the target identifier's text.
    static std::vector<std::vector<Models::OutgoingActivity>> groupedByTarget(
        const std::vector<Models::OutgoingActivity>& activities);
    // Each group cut at its first activity the server cannot accept yet; empty groups dropped.
    static std::vector<std::vector<Models::OutgoingActivity>> sendableGroups(
        const std::vector<std::vector<Models::OutgoingActivity>>& groups, DatabaseProtocol& database);

private:
    std::shared_ptr<Database> database_;
    std::shared_ptr<Regulator> regulator_;
};

}  // namespace quoril::Database
