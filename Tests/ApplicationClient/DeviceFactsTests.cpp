#include "ApplicationClient/DeviceFacts.hpp"
#include "ApplicationClient/SupportMail.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quoril::ApplicationClient {
namespace {

TEST(DeviceFacts, ModelFamilyStopsAtTheFirstDigit) {
    for (auto [model, family] : std::vector<std::pair<std::string, std::string>>{
             {"MacBookPro18,3", "MacBookPro"}, {"ThinkPad X1 Carbon Gen 9", "ThinkPad X"},
             {"Standard PC (Q35 + ICH9, 2009)", "Standard PC (Q"}, {"9020", ""}, {"Virtual Machine", "Virtual Machine"},
             {"", ""}}) {
        EXPECT_EQ(DeviceFacts::modelFamily(model), family) << model;
    }
}

TEST(DeviceFacts, NameAndVersionJoinsLowerCaseWordsWithHyphens) {
    EXPECT_EQ(DeviceFacts::nameAndVersion("debian", "12"), "debian-12");
    EXPECT_EQ(DeviceFacts::nameAndVersion("Mac  OS\tX", "15.1"), "mac-os-x-15.1");
    EXPECT_EQ(DeviceFacts::nameAndVersion("", "1"), "-1");
}

TEST(DeviceFacts, ReadsIDAndVersionFromOSRelease) {
    quoril::testing::TemporaryDirectory directory;
    auto path = directory.path() / "os-release";
    std::ofstream(path) << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\n";
    auto release = DeviceFacts::osRelease(path.string());
    EXPECT_EQ(release.id, "debian");
    EXPECT_EQ(release.versionID, "12");
    EXPECT_EQ(DeviceFacts::osRelease((directory.path() / "none").string()).id, "");
}

TEST(DeviceFacts, LanguageNameWithAndWithoutRegion) {
    EXPECT_EQ(DeviceFacts::languageName("en_US"), "English (US)");
    EXPECT_EQ(DeviceFacts::languageName("de"), "Deutsch");
    EXPECT_EQ(DeviceFacts::languageName("fr_CA"), "français (CA)");
    EXPECT_GT(DeviceFacts::physicalMemory(), 0u);
}

TEST(SupportMail, SubjectCannotAddOrChangeFieldsOfTheLink) {
    EXPECT_EQ(percentEncodeUnreserved("a-b_c.d~e"), "a-b_c.d~e");
    EXPECT_EQ(percentEncodeUnreserved("Hi & bye=1+2?#/é"), "Hi%20%26%20bye%3D1%2B2%3F%23%2F%C3%A9");
    auto links = supportMailLinks("support@localhost", "x&to=evil@example.org");
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links.back(), "mailto:?to=support@localhost&subject=x%26to%3Devil%40example.org");
    for (const auto& link : links) EXPECT_EQ(link.find("&to="), std::string::npos) << link;
}

}  // namespace
}  // namespace quoril::ApplicationClient
