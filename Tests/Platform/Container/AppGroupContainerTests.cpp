#include "Platform/Container/AppGroupContainer.hpp"

#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

namespace quoril {
namespace {
namespace fs = std::filesystem;

fs::path makeTemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "quoril-container-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(AppGroupContainer, IsCreatedPrivateAndAnExistingOneIsTightened) {
    fs::path home = makeTemporaryDirectory();
    fs::path container = appGroupContainerDirectory(home / "share");
    EXPECT_EQ(container, home / "share" / appGroupIdentifier());
    EXPECT_EQ(modeOf(container), 0700u);

    ::chmod(container.c_str(), 0755);
    EXPECT_EQ(appGroupContainerDirectory(home / "share"), container);
    EXPECT_EQ(modeOf(container), 0700u);
    fs::remove_all(home);
}

TEST(AppGroupContainer, AFileInThePlaceOfTheFolderIsAnError) {
    fs::path home = makeTemporaryDirectory();
    std::ofstream(home / appGroupIdentifier()) << "x";
    EXPECT_THROW(appGroupContainerDirectory(home), Error);
    fs::remove_all(home);
}

TEST(AppGroupContainer, FollowsXdgDataHomeOnlyWhenAbsolute) {
    fs::path home = makeTemporaryDirectory();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "xdg").c_str(), 1);
    EXPECT_EQ(appGroupContainerDirectory(), home / "xdg" / appGroupIdentifier());
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_EQ(appGroupContainerDirectory(), home / ".local" / "share" / appGroupIdentifier());
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(home);
}

}  // namespace
}  // namespace quoril
