#include "Database/Streams/OutgoingActivitySequence.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/QueueRows.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Synchronized/Locked.hpp"

#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace quoril::Database {

namespace {

using Activities = std::vector<Models::OutgoingActivity>;
using Groups = std::vector<Activities>;

Date systemNow() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

std::string idText(const Models::OutgoingActivity& activity) {
    return activity.id().base64URLEncodedString();
}

// The text of the payload's top-level "id", or null.
SQLite::SQLiteValue payloadID(const Models::OutgoingActivity& activity) {
    const auto json = activity.json();
    const JSON* id = json.find("id");
    if (!id || !id->stringValue()) return SQLite::SQLiteValue::null();
    return SQLite::SQLiteValue::text(*id->stringValue());
}

// Whether the server cannot accept the activity yet. A failed read holds it back.
bool isBlocked(const Models::OutgoingActivity& activity, DatabaseProtocol& database) {
    const auto timelineID = activity.timelineID();
    if (!timelineID) return false;
    try {
        if (activity.event() == "create_timeline_link") {
            const auto timeline = TimelineTable::getForID(*timelineID, database);
            return !timeline || timeline->isLocalOnly;
        }
        if (activity.event() == "remove_item_from_space") {
            // Only a pending addition holds the removal back: a failed one will never be sent, and holding
            // back on it would stop the timeline's queue for good. Additions store the item under "item_id".
            return !database
                        .read(
                            "SELECT id\nFROM outgoing_activities\nWHERE type='add_item_to_space' AND "
                            "(json_extract(json, '$.id')=:id OR json_extract(json, '$.item_id')=:id) AND "
                            "is_failed=0;",
                            {{"id", payloadID(activity)}})
                        .empty();
        }
    } catch (const std::exception& error) {
        databaseLog().error("outgoing-activity-held",
                            {logPublic("id", idText(activity)), logPrivate("error", std::string(error.what()))});
        return true;
    }
    return false;
}

// A saturating count of nanoseconds from now to the date.
Clock::Duration durationUntil(Date until, Date now) {
    std::int64_t nanoseconds = 0;
    if (__builtin_sub_overflow(until.time_since_epoch().count(), now.time_since_epoch().count(), &nanoseconds)) {
        nanoseconds = std::numeric_limits<std::int64_t>::max();
    }
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::nanoseconds(std::max<std::int64_t>(nanoseconds, 1)));
}

}  // namespace

// What the sender finished and the pause it asked for, shared by every iterator of a sequence.
class OutgoingActivitySequence::Regulator : public std::enable_shared_from_this<Regulator> {
public:
    Regulator(std::shared_ptr<Clock> clock, std::function<Date()> now)
        : clock_(std::move(clock)), now_(std::move(now)) {}

    // The outputs of the activities not finished; finished ones no longer delivered are forgotten.
    std::optional<Batch> outputs(const Groups& groups, const std::shared_ptr<Database>& database) {
        std::set<std::string> delivered;
        for (const auto& group : groups) {
            for (const auto& activity : group) delivered.insert(idText(activity));
        }
        Batch batch;
        state_.access([&](State& state) {
            std::erase_if(state.finished, [&](const std::string& id) { return !delivered.contains(id); });
            for (const auto& group : groups) {
                Group outputs;
                for (const auto& activity : group) {
                    if (!state.finished.contains(idText(activity)))
                        outputs.push_back(Output(activity, weak_from_this(), database));
                }
                if (!outputs.empty()) batch.push_back(std::move(outputs));
            }
        });
        if (batch.empty()) return std::nullopt;
        return batch;
    }

    bool shouldSend(const Models::OutgoingActivity& activity) {
        const auto now = now_();
        return state_.access([&](State& state) {
            if (state.finished.contains(idText(activity))) return false;
            if (!state.throttleUntil) return true;
            if (now < *state.throttleUntil) return false;
            state.throttleUntil.reset();
            return true;
        });
    }

    void finish(const Models::OutgoingActivity& activity) {
        state_.access([&](State& state) { state.finished.insert(idText(activity)); });
    }

    void throttle(Date until) {
        state_.access([&](State& state) {
            if (!state.throttleUntil) state.throttleUntil = until;
        });
    }

    Task<void> throttleIfNeeded() {
        const auto now = now_();
        const auto until = state_.access([&](State& state) -> std::optional<Date> {
            if (!state.throttleUntil) return std::nullopt;
            if (*state.throttleUntil > now) return state.throttleUntil;
            state.throttleUntil.reset();
            return std::nullopt;
        });
        if (!until) co_return;
        const auto start = clock_->now();
        const auto duration = durationUntil(*until, now);
        const auto deadline = duration > Clock::Instant::max() - start ? Clock::Instant::max() : start + duration;
        try {
            co_await TaskBase::sleep(deadline, clock_);
        } catch (const CancellationError&) {
            // A cancelled sleep still ends the pause's wait; the pause itself is cleared only once it passed.
        }
        const auto after = now_();
        state_.access([&](State& state) {
            if (state.throttleUntil == until && after >= *until) state.throttleUntil.reset();
        });
    }

private:
    struct State {
        std::set<std::string> finished;
        std::optional<Date> throttleUntil;
    };

    const std::shared_ptr<Clock> clock_;
    const std::function<Date()> now_;
    const Locked<State> state_{State{}};
};

OutgoingActivitySequence::Output::Output(Models::OutgoingActivity activity, std::weak_ptr<Regulator> regulator,
                                         std::shared_ptr<Database> database)
    : activity_(std::move(activity)), regulator_(std::move(regulator)), database_(std::move(database)) {}

std::string OutgoingActivitySequence::Output::topic() const {
    if (auto account = activity_.accountID()) return "accounts:" + account->base64URLEncodedString();
    if (auto device = activity_.deviceID()) return "devices:" + device->base64URLEncodedString();
    return "timelines:" + activity_.timelineID()->base64URLEncodedString();
}

Task<std::optional<Models::OutgoingActivity>> OutgoingActivitySequence::Output::activity() const {
    return handOut(activity_, regulator_, database_);
}

Task<std::optional<Models::OutgoingActivity>> OutgoingActivitySequence::Output::handOut(
    Models::OutgoingActivity activity, std::weak_ptr<Regulator> weakRegulator, std::shared_ptr<Database> database) {
    auto regulator = weakRegulator.lock();
    if (!regulator) co_return std::nullopt;
    co_await regulator->throttleIfNeeded();
    if (!regulator->shouldSend(activity)) co_return std::nullopt;
    try {
        auto current = OutgoingActivityTable::getForID(activity.id(), *database);
        if (!current || current->isFailed()) co_return std::nullopt;
        co_return current;
    } catch (const std::exception& error) {
        databaseLog().error("outgoing-activity-reload",
                            {logPublic("id", idText(activity)), logPrivate("error", std::string(error.what()))});
        co_return std::nullopt;
    }
}

void OutgoingActivitySequence::Output::finish() const {
    if (auto regulator = regulator_.lock()) regulator->finish(activity_);
}

void OutgoingActivitySequence::Output::throttle(Date until) const {
    if (auto regulator = regulator_.lock()) regulator->throttle(until);
}

Task<std::optional<OutgoingActivitySequence::Batch>> OutgoingActivitySequence::Iterator::next() {
    auto batch = co_await iterator_.next();
    co_return batch;
}

OutgoingActivitySequence::OutgoingActivitySequence(std::shared_ptr<Database> database, std::shared_ptr<Clock> clock,
                                                   std::function<Date()> now)
    : database_(std::move(database)),
      regulator_(std::make_shared<Regulator>(std::move(clock), now ? std::move(now) : systemNow)) {}

OutgoingActivitySequence::Iterator OutgoingActivitySequence::makeAsyncIterator() const {
    auto database = database_;
    auto regulator = regulator_;
    // Every change of the timelines table re-evaluates what is held back.
    auto timelines = database->publisher("SELECT true FROM timelines;");
    auto pending = database->publisher(OutgoingActivityTable::getAllPendingSQL);
    auto sendable = [database](const std::tuple<Rows, Rows>& inputs) {
        const auto activities = queueRecords<OutgoingActivityTable>(std::get<1>(inputs), "outgoing-activity-skipped");
        return sendableGroups(groupedByTarget(activities), *database);
    };
    // The iterator keeps the regulator; the watch must not.
    auto regulated = [database, weak = std::weak_ptr<Regulator>(regulator)](const Groups& groups) {
        auto regulator = weak.lock();
        return regulator ? regulator->outputs(groups, database) : std::nullopt;
    };
    auto batches = std::move(timelines) | combineLatest(std::move(pending)) | map(std::move(sendable)) |
                   filter([](const Groups& groups) { return !groups.empty(); }) | removeDuplicates() |
                   compactMap(std::move(regulated));
    auto stream = std::move(batches) | AsyncExtensions::asyncValues();
    return Iterator(AnyAsyncIterator<Batch>(stream.makeAsyncIterator()), regulator_);
}

Groups OutgoingActivitySequence::groupedByTarget(const Activities& activities) {
    std::map<std::string, Activities> byTarget;
    for (const auto& activity : activities) {
        auto target = activity.accountID()  ? activity.accountID()
                      : activity.deviceID() ? activity.deviceID()
                                            : activity.timelineID();
        byTarget[target ? target->base64URLEncodedString() : std::string()].push_back(activity);
    }
    Groups groups;
    groups.reserve(byTarget.size());
    for (auto& [target, group] : byTarget) groups.push_back(std::move(group));
    return groups;
}

Groups OutgoingActivitySequence::sendableGroups(const Groups& groups, DatabaseProtocol& database) {
    Groups sendable;
    for (const auto& group : groups) {
        Activities kept;
        for (const auto& activity : group) {
            if (isBlocked(activity, database)) break;
            kept.push_back(activity);
        }
        if (!kept.empty()) sendable.push_back(std::move(kept));
    }
    return sendable;
}

}  // namespace quoril::Database
