#include "Platform/Container/AppGroupContainer.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Log/Logger.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace quoril {
namespace fs = std::filesystem;

namespace {

fs::path defaultDataHome() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') throw POSIXError::make(ENOENT, "HOME");
    return fs::path(home) / ".local" / "share";
}

}  // namespace

std::string_view appGroupIdentifier() {
    return QUORIL_APP_GROUP_IDENTIFIER;
}

fs::path appGroupContainerDirectory() {
    return appGroupContainerDirectory(defaultDataHome());
}

fs::path appGroupContainerDirectory(const fs::path& dataHome) {
    std::error_code error;
    fs::create_directories(dataHome, error);
    if (error) throw POSIXError::make(error.value(), dataHome.string());

    fs::path container = dataHome / appGroupIdentifier();
    if (::mkdir(container.c_str(), 0700) != 0 && errno != EEXIST) throw POSIXError::make(errno, container.string());
    struct stat info {};
    if (::lstat(container.c_str(), &info) != 0) throw POSIXError::make(errno, container.string());
    if (!S_ISDIR(info.st_mode)) throw POSIXError::make(ENOTDIR, container.string());
    // An existing folder is tightened too: it holds the database and keys.
    if ((info.st_mode & 0777) != 0700 && ::chmod(container.c_str(), 0700) != 0) {
        throw POSIXError::make(errno, container.string());
    }
    return container;
}

int announceProcessStart(std::string_view executable) {
    Logger logger("app.velmora.iosapp", "application-lifecycle");
    try {
        fs::path container = appGroupContainerDirectory();
        logger.info("process started",
                    {logPublic("executable", executable), logPrivate("container", container.string())});
        return 0;
    } catch (const std::exception& error) {
        logger.fault("container unavailable", {logPublic("executable", executable), logPublic("error", error.what())});
        return 1;
    }
}

}  // namespace quoril
