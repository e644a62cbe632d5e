#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace quoril {

// Owns one open file descriptor and closes it when destroyed.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release() noexcept;
    // Closes the descriptor held (if any) and takes fd.
    void reset(int fd = -1) noexcept;
    // Closes now and reports the result, as close() does: a late write error of a file shows up here.
    int close() noexcept;

private:
    int fd_ = -1;
};

// Reads until buffer is full or the input ends, retrying interrupted and short reads: the count read
// (less than buffer.size() only at the end), or -1 with errno set when a read fails.
ssize_t readFully(int fd, std::span<std::uint8_t> buffer) noexcept;

// Writes all of data, retrying interrupted and short writes: 0, or -1 with errno set when a write fails.
int writeAll(int fd, std::span<const std::uint8_t> data) noexcept;

}  // namespace quoril
