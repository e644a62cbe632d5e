#include "Base64URL/Base64URL.hpp"
#include "Server/DeviceChannelEvents.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quoril::Server {
namespace {

std::optional<std::int64_t> refusalCode(const ActivityLogs::Outcome& outcome) {
    if (const std::string* status = outcome.reply.stringValue("status"); status && *status == "ok") return std::nullopt;
    const JSON* response = outcome.reply.find("response");
    const auto code = response ? response->intValue("code") : std::nullopt;
    return code ? code : std::optional<std::int64_t>(-1);
}

class DeviceChannelEventsTest : public ::testing::Test {
protected:
    ActivityLogs::Outcome handle(const std::string& event, const JSON& payload, DeviceChannelEvents& events) {
        auto outcome = events.handle("dev1", "devices:dev1", event, payload);
        EXPECT_TRUE(outcome);
        return outcome ? std::move(*outcome) : ActivityLogs::Outcome{};
    }

    quoril::testing::TemporaryDirectory folder;
    SQLiteServerStorage storage{(folder.path() / "server.db").string()};
};

TEST_F(DeviceChannelEventsTest, APushTokenIsOneToTwoHundredFiftySixBytes) {
    DeviceChannelEvents events(storage, {});
    struct Row {
        std::size_t bytes;
        bool stored;
    };
    for (const auto& row : {Row{0, false}, Row{1, true}, Row{256, true}, Row{257, false}}) {
        SCOPED_TRACE(row.bytes);
        const Data token(row.bytes, 0xab);
        const auto outcome = handle("set_apns_device_token",
                                    JSON::dictionary({{"device_token", JSON(base64URLEncodedString(token))}}), events);
        EXPECT_EQ(refusalCode(outcome), row.stored ? std::nullopt : std::optional<std::int64_t>(400));
        if (row.stored) {
            EXPECT_EQ(events.pushToken("dev1"), std::string(token.begin(), token.end()));
        }
    }
    EXPECT_EQ(refusalCode(handle("set_apns_device_token", JSON::dictionary({{"device_token", JSON("no+base64")}}),
                                 events)),
              400);
    // Forgetting twice is fine.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(refusalCode(handle("remove_apns_device_token", JSON::dictionary(), events)), std::nullopt);
        EXPECT_FALSE(events.pushToken("dev1"));
    }
}

TEST_F(DeviceChannelEventsTest, WithNothingConfiguredNoModelAndNoKeyAreOffered) {
    DeviceChannelEvents events(storage, {});
    EXPECT_EQ(refusalCode(handle("get_crash_report_key", JSON::dictionary({{"platform", JSON("ios")}}), events)), 404);
    EXPECT_EQ(refusalCode(handle("get_ai_model_download_url", JSON::dictionary({{"model", JSON("Qwen3-4B-4bit")}}),
                                 events)),
              404);
    EXPECT_FALSE(events.handle("dev1", "timelines:t", "get_crash_report_key", JSON::dictionary()));
}

TEST(ModelArchiveNames, OnlyPlainNamesInTheFolderAreServed) {
    quoril::testing::TemporaryDirectory folder;
    std::ofstream(folder.path() / "model-1.zip") << "zip";
    for (const char* name : {"model-1", "Qwen3.5-2B-6bit", "a_b"}) EXPECT_TRUE(isModelArchiveName(name)) << name;
    for (const char* name : {"", ".hidden", "../x", "a/b", "a b", "a%2Fb", "a\\b"})
        EXPECT_FALSE(isModelArchiveName(name)) << name;
    EXPECT_EQ(readModelArchive(folder.path(), "model-1.zip"), "zip");
    EXPECT_FALSE(readModelArchive(folder.path(), "model-1"));
    EXPECT_FALSE(readModelArchive(folder.path(), "model-2.zip"));
    EXPECT_FALSE(readModelArchive({}, "model-1.zip"));
}

}  // namespace
}  // namespace quoril::Server
