#include "SQLite/SQLitePublisher.hpp"

#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteDatabase.hpp"

namespace quoril::SQLite {

namespace {

// Holds the publisher for as long as the subscription lasts: a consumer may keep only its cancellable.
using SharedRows = std::shared_ptr<const Rows>;

class HoldingSubscriber final : public ForwardingSubscriber<SharedRows, std::exception_ptr, SharedRows> {
public:
    HoldingSubscriber(std::shared_ptr<Subscriber<SharedRows, std::exception_ptr>> downstream,
                      std::shared_ptr<SQLitePublisher> publisher)
        : ForwardingSubscriber(std::move(downstream)), publisher_(std::move(publisher)) {}
    Demand receive(SharedRows rows) override { return downstream_->receive(std::move(rows)); }

private:
    const std::shared_ptr<SQLitePublisher> publisher_;
};

}  // namespace

std::shared_ptr<SQLitePublisher> SQLitePublisher::make(std::shared_ptr<SQLiteDatabase> database, std::string sql,
                                                       Arguments arguments) {
    auto publisher =
        std::shared_ptr<SQLitePublisher>(new SQLitePublisher(database, std::move(sql), std::move(arguments)));
    std::weak_ptr<SQLitePublisher> weak = publisher;
    const auto rerun = [weak] {
        if (auto self = weak.lock()) self->scheduleFetch();
    };
    // Observe first, fetch second: a commit between them then re-runs the query instead of being missed.
    std::optional<TableSet> region;
    try {
        region = database->region(publisher->sql_);
    } catch (...) {
        // The query does not prepare: the first fetch fails the publisher with the reason.
    }
    if (region) publisher->observation_ = database->observe(std::move(*region), rerun);
    publisher->triggerSubscription_ = database->triggerObservers() | sink([rerun](Event) { rerun(); });
    publisher->fetch();
    return publisher;
}

SQLitePublisher::SQLitePublisher(std::shared_ptr<SQLiteDatabase> database, std::string sql, Arguments arguments)
    : database_(std::move(database)),
      sql_(std::move(sql)),
      arguments_(std::move(arguments)),
      subject_(CurrentValueSubject<SharedRows>::make(std::make_shared<const Rows>())) {}

SQLitePublisher::~SQLitePublisher() {
    triggerSubscription_.cancel();
    if (auto database = database_.lock(); database && observation_) database->stopObserving(observation_);
}

void SQLitePublisher::receive(std::shared_ptr<Subscriber<SharedRows, std::exception_ptr>> subscriber) {
    subject_->receive(std::make_shared<HoldingSubscriber>(std::move(subscriber), shared_from_this()));
}

void SQLitePublisher::scheduleFetch() {
    auto database = database_.lock();
    if (!database) return;
    database->publisherQueue()->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->fetch();
    });
}

void SQLitePublisher::fetch() {
    std::lock_guard lock(fetchMutex_);
    if (failed_) return;
    auto database = database_.lock();
    if (!database) return;
    try {
        subject_->send(std::make_shared<const Rows>(database->read(sql_, arguments_)));
    } catch (...) {
        failed_ = true;
        subject_->send(Completion<std::exception_ptr>::failure(std::current_exception()));
    }
}

}  // namespace quoril::SQLite
