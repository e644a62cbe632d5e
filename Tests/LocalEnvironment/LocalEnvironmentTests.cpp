#include "LocalEnvironment/LocalEnvironment.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace quoril::LocalEnvironment {
namespace {

using Case = LocalEnvironment::LoadingError::Case;

JSON completeBundle() {
    return JSON::dictionary({
        {"CFBundleIdentifier", "app.velmora.quoril"},
        {"CFBundleShortVersionString", "1.2"},
        {"CFBundleVersion", "345"},
        {"app.velmora.pellinor-bundle-identifier", "app.velmora.pellinor"},
        {"app.velmora.brevant-bundle-identifier", "app.velmora.brevant"},
        {"app.velmora.app-group-identifier", "group.app.velmora"},
        {"app.velmora.background-url-session-identifier", "app.velmora.background-url-session"},
    });
}

class LocalEnvironmentProduction : public ::testing::Test {
protected:
    LocalEnvironment::ContainerLocator locator = [this](std::string_view group) -> std::optional<std::filesystem::path> {
        if (group != "group.app.velmora") return std::nullopt;
        return directory.path();
    };
    quoril::testing::TemporaryDirectory directory;
};

TEST_F(LocalEnvironmentProduction, ChecksRunInOrderAndTheFirstFailureIsThrown) {
    struct Row {
        std::vector<std::string> removed;
        std::vector<std::string> numeric;
        Case expected;
    };
    std::vector<Row> rows{
        {{"CFBundleIdentifier"}, {}, Case::missingMainBundleIdentifier},
        {{"CFBundleShortVersionString"}, {}, Case::missingBundleVersion},
        {{}, {"CFBundleShortVersionString"}, Case::missingBundleVersion},
        {{"app.velmora.pellinor-bundle-identifier"}, {}, Case::missingPellinorBundleIdentifier},
        {{"app.velmora.brevant-bundle-identifier"}, {}, Case::missingBrevantBundleIdentifier},
        {{"app.velmora.brevant-bundle-identifier", "app.velmora.app-group-identifier"}, {},
         Case::missingBrevantBundleIdentifier},
        {{}, {"app.velmora.app-group-identifier"}, Case::missingApplicationGroupIdentifier},
        {{"app.velmora.background-url-session-identifier"}, {}, Case::missingBackgroundURLSessionIdentifier},
        {{"CFBundleIdentifier", "app.velmora.background-url-session-identifier"}, {},
         Case::missingMainBundleIdentifier},
    };
    for (const auto& row : rows) {
        JSON information = completeBundle();
        for (const auto& key : row.removed) information.removeValue(key);
        for (const auto& key : row.numeric) information.set(key, JSON(7));
        try {
            LocalEnvironment::production(Bundle(information), locator);
            ADD_FAILURE() << "no error for row " << &row - rows.data();
        } catch (const LocalEnvironment::LoadingError& error) {
            EXPECT_EQ(error.errorCase(), row.expected) << "row " << &row - rows.data();
        }
    }
}

TEST_F(LocalEnvironmentProduction, AGroupWithoutContainerFails) {
    JSON information = completeBundle();
    information.set("app.velmora.app-group-identifier", JSON("group.someone.else"));
    try {
        LocalEnvironment::production(Bundle(information), locator);
        FAIL();
    } catch (const LocalEnvironment::LoadingError& error) {
        EXPECT_EQ(error.errorCase(), Case::couldNotLocateGroupContainer);
    }
    EXPECT_THROW(LocalEnvironment::production(Bundle(JSON("not an object")), locator), LocalEnvironment::LoadingError);
}

TEST_F(LocalEnvironmentProduction, ProvidesTheBundleValues) {
    auto environment = LocalEnvironment::production(Bundle(completeBundle()), locator);
    EXPECT_EQ(environment.bundleIdentifier(), "app.velmora.quoril");
    EXPECT_EQ(environment.bundleVersion(), "1.2") << "the short version, not the build number";
    EXPECT_EQ(environment.applicationGroupIdentifier(), "group.app.velmora");
    EXPECT_EQ(environment.pellinorBundleIdentifier(), "app.velmora.pellinor");
    EXPECT_EQ(environment.brevantBundleIdentifier(), "app.velmora.brevant");
    EXPECT_EQ(environment.backgroundURLSessionIdentifier(), "app.velmora.background-url-session");
    EXPECT_EQ(environment.backgroundSearchIndexTaskIdentifier(), std::nullopt);
    EXPECT_EQ(environment.backgroundTextExtractionTaskIdentifier(), std::nullopt);
    EXPECT_EQ(environment.backgroundDeleteProcessedActivitiesTaskIdentifier(), std::nullopt);
    EXPECT_FALSE(environment.isRunningInGitHubActions());
    EXPECT_EQ(environment.fileSystem().baseDir().path(), directory.path());

    JSON withTasks = completeBundle();
    withTasks.set("app.velmora.search-index-background-task-identifier", JSON("search"));
    withTasks.set("app.velmora.text-extraction-background-task-identifier", JSON(false));
    auto second = LocalEnvironment::production(Bundle(withTasks), locator);
    EXPECT_EQ(second.backgroundSearchIndexTaskIdentifier(), "search");
    EXPECT_EQ(second.backgroundTextExtractionTaskIdentifier(), std::nullopt);
}

}  // namespace
}  // namespace quoril::LocalEnvironment
