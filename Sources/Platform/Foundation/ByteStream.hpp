#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace quoril {

// A blocking source of bytes: a file, any readable descriptor, or a copy of a byte buffer in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads at most buffer.size() bytes into buffer: the count read, 0 at the end of the input. A failed
    // read throws its POSIXError; an interrupted one is retried.
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;

    // Opens the file for reading; a file that cannot be opened throws its POSIXError with the path.
    static std::unique_ptr<ByteSource> file(const std::filesystem::path& path);
    // Takes ownership of an open descriptor and closes it when destroyed.
    static std::unique_ptr<ByteSource> descriptor(int descriptor);
    static std::unique_ptr<ByteSource> data(Data data);
    // Reads the shared buffer in place, without a copy; nothing may change it while the source reads.
    static std::unique_ptr<ByteSource> data(std::shared_ptr<const Data> data);
};

// A blocking sink of bytes: a file, any writable descriptor, a caller's fixed memory block or a growing
// byte buffer.
class ByteSink {
public:
    virtual ~ByteSink() = default;

    // One write of at most data.size() bytes: the count taken, which may be short; 0 for a non-empty write
    // means the sink takes no more (a full memory block). A failed write throws its POSIXError; an
    // interrupted one is retried.
    virtual std::size_t write(std::span<const std::uint8_t> data) = 0;

    // Opens (creating it if needed) the file for writing: after its content when append is true, else
    // replacing it. A file that cannot be opened throws its POSIXError with the path.
    static std::unique_ptr<ByteSink> file(const std::filesystem::path& path, bool append);
    // Takes ownership of an open descriptor and closes it when destroyed.
    static std::unique_ptr<ByteSink> descriptor(int descriptor);
    // Writes into the caller's memory, which must outlive the sink, until it is full.
    static std::unique_ptr<ByteSink> buffer(std::span<std::uint8_t> memory);
    // Appends to the shared buffer without limit.
    static std::unique_ptr<ByteSink> growing(std::shared_ptr<Data> destination);
};

}  // namespace quoril
