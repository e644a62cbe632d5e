#include "Store/Store.hpp"

#include "Platform/Log/Logger.hpp"

#include <cstdlib>
#include <exception>

namespace quoril::Store::detail {

void reducerThrew(std::exception_ptr error) noexcept {
    std::string what = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        what = thrown.what();
    } catch (...) {
    }
    static const Logger logger("app.velmora.store", "store");
    logger.fault("reducer threw", {logPrivate("error", what)});
    std::abort();
}

}  // namespace quoril::Store::detail
