#pragma once

#include "SQLite/Connection.hpp"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace quoril::SQLite {

// The connections of one database (internal to the module): on a file, one writer and up to
// maximumReaders read-only readers opened on demand; in memory, one connection that serves everything.
// Blocks run with the connection to themselves. A synchronous call into the same pool from inside one of
// its blocks throws SQLITE_MISUSE instead of deadlocking.
class ConnectionPool {
public:
    using Block = std::function<void(Connection&)>;

    ConnectionPool(Connection::Options options, bool serialized, std::size_t maximumReaders);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // On a reader (the single connection in memory), alongside writes.
    void read(const Block& block);
    // On the writer, one writer block at a time.
    void write(const Block& block);
    // On the writer, once every running read and write has ended; new ones wait until it returns.
    void barrier(const Block& block);

    bool isSerialized() const { return serialized_; }
    void interrupt();
    // Closes the idle readers; busy ones close when they come back.
    void invalidateReaders();
    void releaseMemory();
    // Interrupts, waits for running blocks, closes every connection. Later blocks fail with SQLITE_MISUSE.
    void close();

private:
    // Marks the writer as running a block for as long as it lives.
    class WriterRunning {
    public:
        explicit WriterRunning(ConnectionPool& pool);
        ~WriterRunning();
        WriterRunning(const WriterRunning&) = delete;
        WriterRunning& operator=(const WriterRunning&) = delete;

    private:
        ConnectionPool& pool_;
    };

    std::unique_ptr<Connection> leaseReader();
    void returnReader(std::unique_ptr<Connection> reader);
    void checkNotInside() const;

    Connection::Options options_;
    const bool serialized_;
    const std::size_t maximumReaders_;

    // Reads and writes hold it shared, barriers and close exclusively.
    std::shared_mutex gate_;
    std::mutex writerMutex_;
    const std::unique_ptr<Connection> writer_;
    bool writerClosed_ = false;

    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    std::vector<Connection*> leasedReaders_;
    std::size_t openReaders_ = 0;
    // Guarded by readersMutex_, so that interrupt() sees a block start or end as one step.
    bool writerRunning_ = false;
    std::uint64_t readerGeneration_ = 0;
    bool closed_ = false;
};

}  // namespace quoril::SQLite
