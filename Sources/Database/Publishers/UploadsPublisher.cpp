#include "Database/Publishers/UploadsPublisher.hpp"

#include "CombineExtensions/KeyedSubscriptionStore.hpp"
#include "Database/QueueRows.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Synchronized/Locked.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace quoril::Database {

namespace {

using Uploads = std::vector<Models::Upload>;
using Downstream = std::shared_ptr<Subscriber<Uploads, std::exception_ptr>>;

// One attempt of one upload: a rescheduled upload is a new attempt.
using UniqueUpload = std::pair<std::string, Date>;

UniqueUpload uniqueUpload(const Models::Upload& upload) {
    return {upload.id.base64URLEncodedString(), upload.nextAttemptAt};
}

Date systemNow() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

class UploadsSubscription final : public Subscription, public std::enable_shared_from_this<UploadsSubscription> {
public:
    UploadsSubscription(std::shared_ptr<Database> database, double checkInterval, std::shared_ptr<Scheduler> scheduler,
                        std::function<Date()> now, Downstream subscriber)
        : database_(std::move(database)),
          checkInterval_(checkInterval),
          scheduler_(std::move(scheduler)),
          now_(std::move(now)),
          state_(State{.subscriber = std::move(subscriber)}) {}

    void request(Demand demand) override {
        if (demand.isNone()) return;
        const bool starts = state_.access([&](State& state) {
            if (state.phase == Phase::active) state.demand += demand;
            if (state.phase != Phase::initial) return false;
            state.phase = Phase::active;
            state.demand = demand;
            return true;
        });
        if (starts) start();
    }

    void cancel() override { end(Completion<std::exception_ptr>::finished()); }

private:
    enum class Phase { initial, active, terminal };
    struct State {
        Phase phase = Phase::initial;
        Downstream subscriber;
        std::set<UniqueUpload> started = {};
        std::set<UniqueUpload> awaiting = {};
        Demand demand = Demand::none();
    };

    void start() {
        std::weak_ptr<UploadsSubscription> weak = weak_from_this();
        auto onCompletion = [weak](const Completion<std::exception_ptr>& completion) {
            auto self = weak.lock();
            if (self && completion.error) self->end(completion);
        };
        auto onRows = [weak](Rows rows) {
            if (auto self = weak.lock()) self->onQueryResult(rows);
        };
        auto query =
            database_->publisher(UploadsPublisher::notUploadingSQL) | sink(std::move(onCompletion), std::move(onRows));
        store_->store(std::move(query), "notUploading");
        const auto interval = Scheduler::seconds(checkInterval_);
        auto timer = scheduler_->schedule(Scheduler::advanced(scheduler_->now(), interval), interval,
                                          Scheduler::Stride::zero(), [weak] {
                                              if (auto self = weak.lock()) self->onCheck();
                                          });
        store_->store(std::move(timer), "awaitedUploads");
        // Ended while starting: the store must not keep what it was given after the end emptied it.
        if (state_.access([](State& state) { return state.phase == Phase::terminal; })) store_->removeAll(false);
    }

    void onQueryResult(const Rows& rows) {
        const auto uploads = queueRecords<UploadTable>(rows, "upload-skipped");
        const auto now = now_();
        std::optional<Uploads> batch;
        auto subscriber = state_.access([&](State& state) -> Downstream {
            if (state.phase != Phase::active || state.demand.isNone()) return nullptr;
            Uploads due;
            for (const auto& upload : uploads) {
                auto key = uniqueUpload(upload);
                if (state.started.contains(key)) continue;
                if (upload.nextAttemptAt > now) {
                    state.awaiting.insert(std::move(key));
                } else {
                    state.awaiting.erase(key);
                    due.push_back(upload);
                }
            }
            if (due.empty()) return nullptr;
            state.demand.consumeOne();
            for (const auto& upload : due) state.started.insert(uniqueUpload(upload));
            batch = std::move(due);
            return state.subscriber;
        });
        if (subscriber) deliver(subscriber, std::move(*batch));
    }

    void onCheck() {
        const auto now = now_();
        std::vector<Identifier> ids;
        auto subscriber = state_.access([&](State& state) -> Downstream {
            if (state.phase != Phase::active || state.demand.isNone()) return nullptr;
            for (const auto& key : state.awaiting) {
                if (key.second > now || state.started.contains(key)) continue;
                ids.push_back(Identifier::fromBase64URLEncoded(key.first));
                state.started.insert(key);
            }
            if (ids.empty()) return nullptr;
            state.demand.consumeOne();
            return state.subscriber;
        });
        if (!subscriber) return;
        Uploads uploads;
        try {
            const auto rows = database_->read("SELECT * FROM uploads WHERE id in (" + quotedIdentifiers(ids) + ");");
            uploads = queueRecords<UploadTable>(rows, "upload-skipped");
        } catch (...) {
            end(Completion<std::exception_ptr>::failure(std::current_exception()));
            return;
        }
        deliver(subscriber, std::move(uploads));
    }

    // One call into the subscriber at a time: query results and checks arrive on different threads. The
    // subscriber may request or cancel from inside its receive.
    void deliver(const Downstream& subscriber, Uploads uploads) {
        Demand more = Demand::none();
        {
            std::lock_guard lock(deliveryMutex_);
            if (state_.access([](State& state) { return state.phase != Phase::active; })) return;
            try {
                more = subscriber->receive(std::move(uploads));
            } catch (...) {
                // A subscriber that throws ends its own subscription.
                detail::reportReceiveFailure(std::current_exception());
                stop();
                return;
            }
        }
        request(more);
    }

    // Ends the query and the checks; the subscriber, if still there, is returned.
    Downstream stop() {
        auto subscriber = state_.access([](State& state) {
            state.phase = Phase::terminal;
            return std::move(state.subscriber);
        });
        store_->removeAll(false);
        return subscriber;
    }

    void end(const Completion<std::exception_ptr>& completion) {
        auto subscriber = stop();
        if (!subscriber) return;
        std::lock_guard lock(deliveryMutex_);
        subscriber->receiveCompletion(completion);
    }

    const std::shared_ptr<Database> database_;
    const double checkInterval_;
    const std::shared_ptr<Scheduler> scheduler_;
    const std::function<Date()> now_;
    const std::shared_ptr<CombineExtensions::KeyedSubscriptionStore> store_ =
        CombineExtensions::KeyedSubscriptionStore::make();
    const Locked<State> state_;
    std::recursive_mutex deliveryMutex_;
};

}  // namespace

UploadsPublisher::UploadsPublisher(std::shared_ptr<Database> database, double checkInterval,
                                   std::shared_ptr<Scheduler> scheduler, std::function<Date()> now)
    : database_(std::move(database)),
      checkInterval_(checkInterval),
      scheduler_(scheduler ? std::move(scheduler) : ExecutorScheduler::make(mainExecutor())),
      now_(now ? std::move(now) : systemNow) {
    // A check interval of no time would keep the checks running back to back.
    if (!(checkInterval_ > 0)) throw std::invalid_argument("the uploads check interval must be positive");
}

void UploadsPublisher::receive(std::shared_ptr<Subscriber<Uploads, std::exception_ptr>> subscriber) {
    auto subscription = std::make_shared<UploadsSubscription>(database_, checkInterval_, scheduler_, now_, subscriber);
    subscriber->receiveSubscription(std::move(subscription));
}

}  // namespace quoril::Database
