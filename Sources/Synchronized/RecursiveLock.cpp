#include "Synchronized/RecursiveLock.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace quoril {

void RecursiveLock::acquire() noexcept {
    try {
        mutex_.lock();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "RecursiveLock: cannot acquire: %s\n", error.what());
        std::abort();
    }
}

}  // namespace quoril
