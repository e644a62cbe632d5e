#pragma once

#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "SQLite/SQLiteValue.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quoril::SQLite {

class SQLiteDatabase;

// The rows of one query, fetched when made and again after every commit of this process that changes a
// table it reads and every trigger of the database (touch() and remote changes). Subscribers get the
// latest rows at once, then each re-run; a failed fetch fails the publisher for good. Each subscription
// keeps the publisher alive; once nothing holds it, it stops observing. The rows of a run are read once
// and shared by every subscriber (and by the subject that keeps them for later ones). Internal to the
// module.
class SQLitePublisher final : public Publisher<std::shared_ptr<const Rows>, std::exception_ptr>,
                              public std::enable_shared_from_this<SQLitePublisher> {
public:
    static std::shared_ptr<SQLitePublisher> make(std::shared_ptr<SQLiteDatabase> database, std::string sql,
                                                 Arguments arguments);
    ~SQLitePublisher() override;

    void receive(std::shared_ptr<Subscriber<std::shared_ptr<const Rows>, std::exception_ptr>> subscriber) override;

private:
    SQLitePublisher(std::shared_ptr<SQLiteDatabase> database, std::string sql, Arguments arguments);
    void fetch();
    void scheduleFetch();

    const std::weak_ptr<SQLiteDatabase> database_;
    const std::string sql_;
    const Arguments arguments_;
    const std::shared_ptr<CurrentValueSubject<std::shared_ptr<const Rows>>> subject_;
    // Fetch and send happen as one, so that rows reach the subject in the order they were read.
    std::mutex fetchMutex_;
    bool failed_ = false;
    std::uint64_t observation_ = 0;
    AnyCancellable triggerSubscription_;
};

}  // namespace quoril::SQLite
