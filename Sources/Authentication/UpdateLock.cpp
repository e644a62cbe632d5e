#include "Authentication/UpdateLock.hpp"

#include <cstdio>
#include <cstdlib>

namespace quoril::Authentication {

void UpdateLock::reportReentrantUpdate() {
    std::fputs(
        "Authentication: an update of the signed-in user started inside another update on the same "
        "thread (from a transform or a synchronous subscriber of userPublisher); updates do not nest\n",
        stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quoril::Authentication
