#include "SQLite/ConnectionPool.hpp"

#include "SQLite/SQLiteError.hpp"

#include <algorithm>

namespace quoril::SQLite {

namespace {

// The pools whose blocks run on this thread now, innermost last.
thread_local std::vector<const ConnectionPool*> activePools;

class InsideBlock {
public:
    explicit InsideBlock(const ConnectionPool* pool) { activePools.push_back(pool); }
    ~InsideBlock() { activePools.pop_back(); }
    InsideBlock(const InsideBlock&) = delete;
    InsideBlock& operator=(const InsideBlock&) = delete;
};

SQLiteError closedError() {
    return SQLiteError(SQLiteError::misuse.rawValue(), "the database is closed");
}

}  // namespace

ConnectionPool::ConnectionPool(Connection::Options options, bool serialized, std::size_t maximumReaders)
    : options_(std::move(options)),
      serialized_(serialized),
      maximumReaders_(std::max<std::size_t>(maximumReaders, 1)),
      writer_(std::make_unique<Connection>(options_)) {}

ConnectionPool::~ConnectionPool() {
    try {
        close();
    } catch (...) {
        // The connections go when their statements do.
    }
}

void ConnectionPool::checkNotInside() const {
    if (std::find(activePools.begin(), activePools.end(), this) != activePools.end()) {
        throw SQLiteError(SQLiteError::misuse.rawValue(),
                          "synchronous call into the database from inside one of its own blocks: use the handle "
                          "the block received");
    }
}

void ConnectionPool::write(const Block& block) {
    checkNotInside();
    std::shared_lock gate(gate_);
    std::lock_guard writer(writerMutex_);
    if (writerClosed_) throw closedError();
    InsideBlock inside(this);
    WriterRunning running(*this);
    block(*writer_);
}

void ConnectionPool::barrier(const Block& block) {
    checkNotInside();
    std::unique_lock gate(gate_);
    std::lock_guard writer(writerMutex_);
    if (writerClosed_) throw closedError();
    InsideBlock inside(this);
    WriterRunning running(*this);
    block(*writer_);
}

ConnectionPool::WriterRunning::WriterRunning(ConnectionPool& pool) : pool_(pool) {
    std::lock_guard lock(pool_.readersMutex_);
    pool_.writerRunning_ = true;
}

ConnectionPool::WriterRunning::~WriterRunning() {
    std::lock_guard lock(pool_.readersMutex_);
    pool_.writerRunning_ = false;
}

void ConnectionPool::read(const Block& block) {
    if (serialized_) {
        write(block);
        return;
    }
    checkNotInside();
    std::shared_lock gate(gate_);
    auto reader = leaseReader();
    struct Return {
        ConnectionPool& pool;
        std::unique_ptr<Connection>& reader;
        ~Return() { pool.returnReader(std::move(reader)); }
    } giveBack{*this, reader};
    InsideBlock inside(this);
    block(*reader);
}

std::unique_ptr<Connection> ConnectionPool::leaseReader() {
    std::unique_lock lock(readersMutex_);
    for (;;) {
        if (closed_) throw closedError();
        if (!idleReaders_.empty()) {
            auto reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            leasedReaders_.push_back(reader.get());
            return reader;
        }
        if (openReaders_ < maximumReaders_) break;
        readerReturned_.wait(lock);
    }
    ++openReaders_;
    lock.unlock();
    auto readerOptions = options_;
    readerOptions.readOnly = true;
    try {
        auto reader = std::make_unique<Connection>(readerOptions);
        std::lock_guard relock(readersMutex_);
        leasedReaders_.push_back(reader.get());
        return reader;
    } catch (...) {
        std::lock_guard relock(readersMutex_);
        --openReaders_;
        readerReturned_.notify_one();
        throw;
    }
}

void ConnectionPool::returnReader(std::unique_ptr<Connection> reader) {
    std::unique_lock lock(readersMutex_);
    std::erase(leasedReaders_, reader.get());
    if (closed_) {
        --openReaders_;
        lock.unlock();
        readerReturned_.notify_all();
        return;  // the reader closes here
    }
    idleReaders_.push_back(std::move(reader));
    lock.unlock();
    readerReturned_.notify_one();
}

void ConnectionPool::interrupt() {
    // Only connections that run a block: SQLite keeps an interrupt that finds nothing running until the next
    // statement starts, and the checkpoint of the last close would stop on it.
    std::lock_guard lock(readersMutex_);
    for (auto* reader : leasedReaders_) reader->interrupt();
    // Through the suspension registry, which is safe while the writer works or after it closed.
    if (writerRunning_) writer_->interrupt();
}

void ConnectionPool::invalidateReaders() {
    std::vector<std::unique_ptr<Connection>> closing;
    {
        std::lock_guard lock(readersMutex_);
        closing = std::move(idleReaders_);
        idleReaders_.clear();
        openReaders_ -= closing.size();
    }
    readerReturned_.notify_all();
}

void ConnectionPool::releaseMemory() {
    if (serialized_) {
        write([](Connection& connection) { connection.releaseMemory(); });
        return;
    }
    barrier([this](Connection& writer) {
        writer.releaseMemory();
        std::lock_guard lock(readersMutex_);
        for (auto& reader : idleReaders_) reader->releaseMemory();
    });
}

void ConnectionPool::close() {
    {
        std::lock_guard lock(readersMutex_);
        if (closed_) return;
        closed_ = true;
    }
    readerReturned_.notify_all();
    interrupt();
    std::unique_lock gate(gate_);
    std::lock_guard writer(writerMutex_);
    std::vector<std::unique_ptr<Connection>> readers;
    {
        std::lock_guard lock(readersMutex_);
        readers = std::move(idleReaders_);
        openReaders_ -= readers.size();
    }
    for (auto& reader : readers) reader->close();
    // The object stays, closed, so that a late interrupt() finds it.
    writerClosed_ = true;
    writer_->close();
}

}  // namespace quoril::SQLite
