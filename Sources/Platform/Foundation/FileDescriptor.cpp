#include "Platform/Foundation/FileDescriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace quoril {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) noexcept {
    // close() is not retried on EINTR: on Linux the descriptor is released either way.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int UniqueFd::close() noexcept {
    if (fd_ < 0) return 0;
    return ::close(release());
}

ssize_t readFully(int fd, std::span<std::uint8_t> buffer) noexcept {
    std::size_t total = 0;
    while (total < buffer.size()) {
        ssize_t count = ::read(fd, buffer.data() + total, buffer.size() - total);
        if (count < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (count == 0) break;
        total += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(total);
}

int writeAll(int fd, std::span<const std::uint8_t> data) noexcept {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace quoril
