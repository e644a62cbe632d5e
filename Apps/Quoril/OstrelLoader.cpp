#include "OstrelLoader.hpp"

#include "Platform/Log/Logger.hpp"

#include <dlfcn.h>

namespace quoril {

bool loadOstrel(const std::filesystem::path& executableDirectory) {
    Logger logger("app.velmora.iosapp", "application-lifecycle");
    const std::filesystem::path plugin = executableDirectory / "Ostrel.so";
    void* handle = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        logger.error("bridge not loaded",
                     {logPublic("path", plugin.string()), logPublic("reason", reason ? reason : "")});
        return false;
    }
    using Start = int (*)();
    auto start = reinterpret_cast<Start>(::dlsym(handle, "ostrelStart"));
    if (!start) {
        logger.error("bridge has no entry point", {logPublic("path", plugin.string())});
        return false;
    }
    logger.info("bridge loaded", {logPublic("status", start())});
    return true;
}

}  // namespace quoril
