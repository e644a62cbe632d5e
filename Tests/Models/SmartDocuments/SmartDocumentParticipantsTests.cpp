#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/AccountEncryptedMetadata.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using User = SmartDocument::User;
using SystemPrompt = SmartDocument::SystemPrompt;

const Identifier accountID = Identifier::fromBase64URLEncoded("YWNj");
const Identifier deviceID = Identifier::fromBase64URLEncoded("ZGV2");

CurrentDevice currentDevice() {
    return CurrentDevice{deviceID,
                         "Desk",
                         DeviceColor{DeviceColor::V1::teal},
                         std::nullopt,
                         KeyPair(Data{1}, Data{2}),
                         KeyPair(Data{3}, Data{4}),
                         CurrentDevice::RegistrationState::registered(),
                         ""};
}

CurrentUser signedIn() {
    return CurrentUser::account(CurrentAccount{accountID,
                                               0,
                                               "Ada",
                                               std::nullopt,
                                               std::nullopt,
                                               KeyPair(Data{5}, Data{6}),
                                               KeyPair(Data{7}, Data{8}),
                                               AccountMetadata::empty(),
                                               AccountEncryptedMetadata::empty(),
                                               {},
                                               {},
                                               1,
                                               dateAt(0),
                                               dateAt(0),
                                               std::nullopt,
                                               std::nullopt},
                                currentDevice());
}

TEST(SmartDocumentParticipants, UsersMatchOnlyTheirOwnKind) {
    const CurrentUser account = signedIn();
    const CurrentUser anonymous = CurrentUser::device(currentDevice());
    EXPECT_TRUE(User::account(accountID).matches(account));
    EXPECT_FALSE(User::device(deviceID).matches(account));  // the account's own current device
    EXPECT_TRUE(User::device(deviceID).matches(anonymous));
    EXPECT_FALSE(User::account(deviceID).matches(anonymous));
    EXPECT_FALSE(User::account(deviceID).matches(account));
    EXPECT_EQ(User::account(accountID).accountID(), accountID);
    EXPECT_FALSE(User::account(accountID).deviceID());
}

TEST(SmartDocumentParticipants, GoldenFormsRoundTripAndTypeChecks) {
    SmartDocument::UserInput input{User::device(deviceID), "Sum this up"};
    EXPECT_EQ(input.toJSON().encode(),
              R"({"content":"Sum this up","type":"user_input","user":{"id":"ZGV2","type":"device"}})");
    EXPECT_EQ(SmartDocument::UserInput::fromJSON(input.toJSON()), input);

    SmartDocument::UserAnnotation annotation{Identifier::fromBase64URLEncoded("bm90ZQ"), User::account(accountID),
                                             "Remember", dateAt(1'700'000'000'123'457)};
    EXPECT_EQ(annotation.toJSON().encode(),
              R"({"content":"Remember","date":"2023-11-14T22:13:20.123457Z","id":"bm90ZQ","type":"user_annotation",)"
              R"("user":{"id":"YWNj","type":"account"}})");
    EXPECT_EQ(SmartDocument::UserAnnotation::fromJSON(annotation.toJSON()), annotation);

    struct Case {
        std::function<void()> read;
        std::string description;
    };
    std::vector<Case> cases{
        {[] { User::fromJSON(parse(R"({"type":"Account","id":"YWNj"})")); }, "Unknown user type: Account"},
        {[&] { SmartDocument::UserInput::fromJSON(annotation.toJSON()); },
         "Incorrect type: user_annotation, expected user_input"},
        {[&] { SmartDocument::UserAnnotation::fromJSON(input.toJSON()); },
         "Incorrect type: user_input, expected user_annotation"},
    };
    for (const Case& testCase : cases) {
        auto error = thrownError<DecodingError>(testCase.read);
        EXPECT_TRUE(isDecodingError(error, DecodingError::Case::dataCorrupted, testCase.description))
            << testCase.description;
        if (error) {
            EXPECT_EQ(error->codingPath(), CodingPath{"type"});
        }
    }
    // A bad nested user fails the input.
    EXPECT_TRUE(thrownError<DecodingError>([] {
        SmartDocument::UserInput::fromJSON(parse(R"({"type":"user_input","user":{"type":"device"},"content":"x"})"));
    }));
}

TEST(SmartDocumentParticipants, SystemPromptFromText) {
    struct Case {
        std::string text;
        bool isDefault;
    };
    std::vector<Case> cases{
        {"DEFAULT_SYSTEM_PROMPT", true},
        {"  DEFAULT_SYSTEM_PROMPT\n", true},
        {"\u00a0\u2028DEFAULT_SYSTEM_PROMPT\t\u3000", true},
        {"DEFAULT_SYSTEM_PROMPT.", false},
        {"default_system_prompt", false},
        {"You are terse.\n<!-- QUORIL_DEFAULT_SYSTEM_PROMPT -->\nAnswer in French.", true},
        {" Be brief ", false},
        {"", false},
        {"\xff DEFAULT_SYSTEM_PROMPT", false},
    };
    for (const Case& testCase : cases) {
        SystemPrompt prompt = SystemPrompt::fromText(testCase.text);
        EXPECT_EQ(prompt.isDefault(), testCase.isDefault) << testCase.text;
        if (!testCase.isDefault) {
            EXPECT_EQ(prompt.text(), testCase.text);  // kept untrimmed
        }
    }
    EXPECT_EQ(SystemPrompt::defaultPrompt().text(), "DEFAULT_SYSTEM_PROMPT");
    EXPECT_NE(SystemPrompt::custom(""), SystemPrompt::defaultPrompt());
}

}  // namespace
}  // namespace quoril::Models
