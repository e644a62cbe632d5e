#include "ApplicationStore/Workflows/ImportLocalAssets.hpp"

#include "Localization/Localization.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

LocalAsset note(std::string name) {
    return LocalAsset(
        LocalAsset::Note{Identifier::random(16), std::move(name), "text", Identifier::random(16), std::nullopt});
}

TEST(ImportLocalAssets, EveryAssetIsImportedAndEachFailureReportedOnceByName) {
    struct Case {
        const char* name;
        std::vector<std::string> assets;
        std::vector<std::string> failing;
    };
    for (const Case& c : {Case{"none", {}, {}}, Case{"second fails", {"first", "second", "third"}, {"second"}},
                          Case{"all fail", {"a", "b"}, {"a", "b"}}}) {
        SCOPED_TRACE(c.name);
        auto mutex = std::make_shared<std::mutex>();
        auto imported = std::make_shared<std::vector<std::string>>();
        auto reported = std::make_shared<std::vector<std::string>>();
        auto client = ImportClient::ImportClient::noop();
        const auto spaceID = Identifier::random(16);
        const auto day = Models::DayDate::fromString("2026-12-17");
        client.importLocalAsset = [=, failing = c.failing](LocalAsset asset, Identifier space,
                                                           std::optional<Models::DayDate> onDay) -> Task<void> {
            EXPECT_EQ(space, spaceID);
            EXPECT_EQ(onDay, day);
            {
                std::lock_guard lock(*mutex);
                imported->push_back(asset.name());
            }
            if (std::find(failing.begin(), failing.end(), asset.name()) != failing.end()) {
                throw std::runtime_error("unreadable");
            }
            co_return;
        };
        std::vector<LocalAsset> assets;
        for (const auto& name : c.assets) assets.push_back(note(name));
        MainLoop::runUntilComplete(importLocalAssetsConcurrently(assets, spaceID, day, client, [=](Error error) {
            std::lock_guard lock(*mutex);
            reported->push_back(error.caseName() + ":" + error.userInfo().at("NSLocalizedDescription"));
        }));
        std::sort(imported->begin(), imported->end());
        auto expectedImports = c.assets;
        std::sort(expectedImports.begin(), expectedImports.end());
        EXPECT_EQ(*imported, expectedImports);
        std::sort(reported->begin(), reported->end());
        std::vector<std::string> expectedReports;
        for (const auto& name : c.failing) {
            expectedReports.push_back("importAssetError:" +
                                      Localization::localized("import_local_assets_error_description_%@", {name}));
        }
        EXPECT_EQ(*reported, expectedReports);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
