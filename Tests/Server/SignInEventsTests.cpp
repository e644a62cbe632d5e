// The server's sign-in methods over a real SQLite file: e-mail codes read from the outbox, development
// identity tokens, account creation and its checks, the account's settings, and abandoned devices.
#include "Server/SignInEvents.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Server/IdentityTokens.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SpaceEvents.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sodium.h>
#include <fstream>

namespace quoril::Server {
namespace {

constexpr std::int64_t start = 1'700'000'000;

std::string identifier(std::uint8_t seed) {
    return base64URLEncodedString(Data(16, seed));
}

std::string randomBytes(std::size_t size) {
    Data bytes(size);
    randombytes_buf(bytes.data(), bytes.size());
    return base64URLEncodedString(bytes);
}

class SignInEventsTest : public ::testing::Test {
public:
    SignInEventsTest() {
        logs.addEvents([this](const std::string& device, const std::string& topic, const std::string& event,
                              const JSON& payload) { return signIn.handle(device, topic, event, payload); });
    }

    std::string verifiedDevice(std::uint8_t seed) {
        std::string id = identifier(seed);
        storage.saveRegistration(
            DeviceRecord{id, "Desk", "blue.1", std::nullopt, Data(32, seed), Data(32, 2), false, false, 1},
            ChallengeRecord{"challenge" + id, id, Data(32, 3), start + 100}, start, 0);
        storage.completeChallenge("challenge" + id);
        return id;
    }

    JSON send(const std::string& device, const std::string& event, const JSON& payload,
              std::optional<std::string> topic = std::nullopt) {
        ActivityLogs::Outcome outcome;
        storage.inTransaction(
            [&] { outcome = logs.handle(device, topic.value_or("devices:" + device), event, payload); });
        return outcome.reply;
    }

    static std::optional<std::int64_t> code(const JSON& reply) {
        if (*reply.stringValue("status") == "ok") return 0;
        return reply.find("response")->intValue("code");
    }

    // The last code the outbox holds for the address.
    std::string outboxCode(const std::string& address) {
        std::ifstream file(outbox);
        std::string line, found;
        while (std::getline(file, line))
            if (line.starts_with(address + " ")) found = line.substr(address.size() + 1);
        return found;
    }

    std::string requestCode(const std::string& device, const std::string& address) {
        JSON reply = send(device, "send_email_code", JSON::dictionary({{"email", JSON(address)}}));
        EXPECT_EQ(code(reply), 0) << reply.encode();
        return *reply.find("response")->stringValue("id");
    }

    static JSON accountPayload(std::uint8_t seed, JSON method) {
        JSON account = JSON::dictionary(
            {{"id", JSON(identifier(seed))},
             {"activity_offset", JSON(0)},
             {"name", JSON("Ada")},
             {"salt", JSON(randomBytes(16))},
             {"share_code", JSON()},
             {"sealing_public_key", JSON(randomBytes(32))},
             {"encrypted_sealing_private_key", JSON(randomBytes(72))},
             {"signing_public_key", JSON(randomBytes(32))},
             {"encrypted_signing_private_key", JSON(randomBytes(104))},
             {"metadata", JSON::dictionary({{"emoji", JSON("x")}})},
             {"encrypted_metadata", JSON(randomBytes(60))},
             {"inserted_at", JSON("2026-01-01T00:00:00.000000Z")},
             {"emails", JSON::array({})},
             {"devices", JSON::array({JSON::dictionary({{"id", JSON(identifier(99))}})})},
             {"generation", JSON(0)},
             {"account_timeline_id", JSON(identifier(seed + 1))},
             {"account_timeline",
              JSON::dictionary(
                  {{"timeline", JSON::dictionary({{"id", JSON(identifier(seed + 2))}})},
                   {"space", JSON::dictionary(
                                 {{"id", JSON(identifier(seed + 3))}, {"name", JSON("Ada")}, {"theme", JSON("blue")}})},
                   {"public_key", JSON::dictionary({{"id", JSON(identifier(seed + 4))},
                                                    {"data", JSON(randomBytes(32))},
                                                    {"generation", JSON(0)}})},
                   {"encrypted_private_key", JSON::dictionary({{"id", JSON(identifier(seed + 5))},
                                                               {"public_key_id", JSON(identifier(seed + 4))},
                                                               {"encrypted_data", JSON(randomBytes(80))}})},
                   {"invite_code", JSON("")}})}});
        for (const auto& [key, value] : *method.dictionaryValue()) account.set(key, value);
        return account;
    }

    static JSON emailMethod(const std::string& emailID, const std::string& emailCode) {
        return JSON::dictionary(
            {{"type", JSON("email")}, {"email_id", JSON(emailID)}, {"email_code", JSON(emailCode)}});
    }

    std::string lastEmailID;
    bool otherDevice = false;
    quoril::testing::TemporaryDirectory folder;
    std::filesystem::path outbox = folder.path() / "email-outbox";
    std::int64_t clock = start;
    SQLiteServerStorage storage{(folder.path() / "server.db").string()};
    SQLiteSyncStorage sync{storage};
    SQLiteSpaceStorage spaces{storage};
    ActivityLogs logs{storage, sync, [this] { return Date(std::chrono::seconds(clock)); }};
    IdentityTokens tokens;
    SignInEvents signIn{storage, sync, logs, {outbox, &tokens, [this] { return clock; }, &spaces}};
};

TEST_F(SignInEventsTest, EmailCodesAreSingleUseBoundToTheirDeviceAndLimitedInTimeAndTries) {
    struct Case {
        const char* name;
        std::function<std::string(SignInEventsTest&, const std::string& device, const std::string& code)> codeToSend;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {"right code, no account yet", [](auto&, auto&, const std::string& code) { return code; }, 404},
        {"wrong code", [](auto&, auto&, const std::string& code) { return code == "123456" ? "654321" : "123456"; },
         400},
        {"expired code",
         [](SignInEventsTest& test, auto&, const std::string& code) {
             test.clock += SignInEvents::codeLifetime;
             return code;
         },
         400},
        {"five wrong tries first",
         [](SignInEventsTest& test, const std::string& device, const std::string& code) {
             std::string wrong = code == "123456" ? "654321" : "123456";
             for (int attempt = 0; attempt < 5; ++attempt)
                 test.send(device, "sign_in_with_email",
                           JSON::dictionary({{"email_id", JSON(test.lastEmailID)}, {"email_code", JSON(wrong)}}));
             return code;
         },
         400},
        {"another device's code",
         [](SignInEventsTest& test, std::string, const std::string& code) {
             test.otherDevice = true;
             return code;
         },
         400},
    };
    std::uint8_t seed = 10;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string device = verifiedDevice(seed++);
        std::string other = verifiedDevice(seed++);
        std::string address = "ada" + std::to_string(seed) + "@example.com";
        lastEmailID = requestCode(device, address);
        otherDevice = false;
        std::string sent = testCase.codeToSend(*this, device, outboxCode(address));
        JSON reply = send(otherDevice ? other : device, "sign_in_with_email",
                          JSON::dictionary({{"email_id", JSON(lastEmailID)}, {"email_code", JSON(sent)}}));
        EXPECT_EQ(code(reply), testCase.expected) << reply.encode();
        clock = start;
    }
}

TEST_F(SignInEventsTest, SignUpKeepsTheKeysAsSentAndASecondDeviceSignsInToTheSameAccount) {
    std::string first = verifiedDevice(1);
    std::string emailID = requestCode(first, "Ada@Example.com");
    std::string firstCode = outboxCode("Ada@Example.com");
    // The 404 leaves the code usable for the sign-up that follows.
    EXPECT_EQ(code(send(first, "sign_in_with_email",
                        JSON::dictionary({{"email_id", JSON(emailID)}, {"email_code", JSON(firstCode)}}))),
              404);
    JSON payload = accountPayload(40, emailMethod(emailID, firstCode));
    JSON created = send(first, "create_account", payload);
    ASSERT_EQ(code(created), 0) << created.encode();
    const JSON& account = *created.find("response");
    for (const char* key : {"id", "salt", "sealing_public_key", "signing_public_key", "encrypted_sealing_private_key",
                            "encrypted_signing_private_key", "encrypted_metadata"}) {
        EXPECT_EQ(*account.find(key), *payload.find(key)) << key;
    }
    // The created timeline's id, never the second id the client sent.
    EXPECT_EQ(*account.stringValue("account_timeline_id"), identifier(42));
    EXPECT_EQ(account.intValue("generation"), 1);
    ASSERT_EQ(account.find("devices")->arrayValue()->size(), 1u);
    EXPECT_EQ(*account.find("devices")->arrayValue()->front().stringValue("id"), first);
    // The same code does not work twice, and a replayed creation is a duplicate.
    EXPECT_EQ(code(send(first, "create_account", payload)), 409);

    std::string second = verifiedDevice(2);
    std::string secondEmailID = requestCode(second, " Ada@EXAMPLE.com");
    EXPECT_EQ(secondEmailID, emailID);
    JSON signedIn =
        send(second, "sign_in_with_email",
             JSON::dictionary({{"email_id", JSON(emailID)}, {"email_code", JSON(outboxCode(" Ada@EXAMPLE.com"))}}));
    ASSERT_EQ(code(signedIn), 0) << signedIn.encode();
    EXPECT_EQ(signedIn.find("response")->find("devices")->arrayValue()->size(), 2u);
    EXPECT_EQ(*signedIn.find("response")->find("salt"), *payload.find("salt"));
    std::string accountID = identifier(40);
    EXPECT_EQ(code(send(second, "get_account", JSON::dictionary({{"id", JSON(accountID)}}))), 0);
    EXPECT_EQ(code(send(verifiedDevice(3), "get_account", JSON::dictionary({{"id", JSON(accountID)}}))), 403);
    // The account has its timeline already.
    EXPECT_EQ(code(send(second, "create_account_timeline", *payload.find("account_timeline"))), 409);
}

TEST_F(SignInEventsTest, CreateAccountRefusesMalformedKeysAndUnprovenMethods) {
    struct Case {
        const char* name;
        std::function<void(JSON&)> change;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {"short sealing key", [](JSON& p) { p.set("sealing_public_key", JSON(randomBytes(31))); }, 400},
        {"salt of another size", [](JSON& p) { p.set("salt", JSON(randomBytes(32))); }, 400},
        {"private key without room for its box",
         [](JSON& p) { p.set("encrypted_signing_private_key", JSON(randomBytes(39))); }, 400},
        {"metadata not sealed", [](JSON& p) { p.set("encrypted_metadata", JSON(randomBytes(10))); }, 400},
        {"identifier not 16 bytes", [](JSON& p) { p.set("id", JSON(randomBytes(8))); }, 400},
        {"wrong e-mail code", [](JSON& p) { p.set("email_code", JSON("000000x")); }, 400},
        {"unknown type", [](JSON& p) { p.set("type", JSON("password")); }, 400},
        {"malformed timeline",
         [](JSON& p) {
             p.set("account_timeline",
                   JSON::dictionary({{"timeline", JSON::dictionary({{"id", JSON(identifier(7))}})}}));
         },
         400},
        {"nothing changed", [](JSON&) {}, 0},
    };
    std::uint8_t seed = 20;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string device = verifiedDevice(seed);
        std::string address = "case" + std::to_string(seed) + "@example.com";
        std::string emailID = requestCode(device, address);
        JSON payload = accountPayload(static_cast<std::uint8_t>(100 + seed), emailMethod(emailID, outboxCode(address)));
        testCase.change(payload);
        EXPECT_EQ(code(send(device, "create_account", payload)), testCase.expected);
        // A refused creation stores nothing: neither the account nor its timeline.
        if (testCase.expected != 0) {
            EXPECT_FALSE(sync.accountOfDevice(device));
            EXPECT_FALSE(sync.timeline(identifier(static_cast<std::uint8_t>(102 + seed))));
        }
        ++seed;
    }
}

TEST_F(SignInEventsTest, IdentityTokensOfTheDevelopmentIssuerOnly) {
    std::string device = verifiedDevice(1);
    IdentityTokens stranger;
    std::string valid = tokens.issue("subject-1", "ada@example.com", "nonce", clock);
    struct Case {
        const char* name;
        JSON token;
        std::int64_t expected;
    };
    std::string tampered = valid;
    tampered[tampered.find('.') + 2] ^= 1;
    const std::vector<Case> cases{
        {"valid, no account yet", JSON(valid), 404},
        {"expired", JSON(tokens.issue("subject-1", "ada@example.com", "nonce", clock - 700)), 400},
        {"another issuer's key", JSON(stranger.issue("subject-1", "ada@example.com", "nonce", clock)), 400},
        {"claims changed", JSON(tampered), 400},
        {"null", JSON(), 400},
        {"not a token", JSON("abc"), 400},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(code(send(device, "sign_in_with_apple", JSON::dictionary({{"id_token", testCase.token}}))),
                  testCase.expected);
    }
    JSON method = JSON::dictionary({{"type", JSON("sign_in_with_apple")}, {"id_token", JSON(valid)}});
    ASSERT_EQ(code(send(device, "create_account", accountPayload(60, method))), 0);
    std::string second = verifiedDevice(2);
    JSON signedIn = send(second, "sign_in_with_apple", JSON::dictionary({{"id_token", JSON(valid)}}));
    ASSERT_EQ(code(signedIn), 0) << signedIn.encode();
    EXPECT_EQ(*signedIn.find("response")->stringValue("id"), identifier(60));
    // A second account for the same identity is a duplicate.
    EXPECT_EQ(code(send(verifiedDevice(3), "create_account", accountPayload(70, method))), 1000);
}

TEST_F(SignInEventsTest, AccountAndDeviceUpdatesFollowTheGenerationAndKeepSealedMetadataOpaque) {
    std::string device = verifiedDevice(1);
    std::string emailID = requestCode(device, "ada@example.com");
    ASSERT_EQ(
        code(send(device, "create_account", accountPayload(40, emailMethod(emailID, outboxCode("ada@example.com"))))),
        0);
    std::string topic = "accounts:" + identifier(40);
    std::string sealed = randomBytes(200);
    JSON update = JSON::dictionary({{"id", JSON(identifier(40))},
                                    {"name", JSON("Ada L.")},
                                    {"metadata", JSON::dictionary()},
                                    {"encrypted_metadata", JSON(sealed)},
                                    {"generation", JSON(1)}});
    EXPECT_EQ(code(send(device, "update_account", update, topic)), 0);
    EXPECT_EQ(code(send(device, "update_account", update, topic)), 422);
    JSON account = *send(device, "get_account", JSON::dictionary({{"id", JSON(identifier(40))}})).find("response");
    EXPECT_EQ(*account.stringValue("encrypted_metadata"), sealed);
    EXPECT_EQ(account.intValue("generation"), 2);
    // Another account's topic is closed to this device.
    EXPECT_EQ(code(send(device, "update_account", update, "accounts:" + identifier(41))), 404);

    EXPECT_EQ(
        code(send(device, "update_device", JSON::dictionary({{"name", JSON("Studio")}, {"color", JSON("teal.1")}}))),
        0);
    EXPECT_EQ(code(send(device, "update_device", JSON::dictionary({{"color", JSON("plaid")}}))), 400);
    EXPECT_EQ(code(send(device, "update_device", JSON::dictionary({{"name", JSON("")}}))), 400);
    auto stored = storage.device(device);
    EXPECT_EQ(stored->name, "Studio");
    EXPECT_EQ(stored->color, "teal.1");
}

TEST_F(SignInEventsTest, CodesAreRateLimitedAndDevicesOfAbandonedAttemptsExpireAfterADay) {
    std::string device = verifiedDevice(1);
    for (int request = 0; request < SignInEvents::codeRequestsPerHour; ++request)
        requestCode(device, "ada@example.com");
    EXPECT_EQ(code(send(device, "send_email_code", JSON::dictionary({{"email", JSON("ada@example.com")}}))), 429);
    EXPECT_EQ(code(send(verifiedDevice(2), "send_email_code", JSON::dictionary({{"email", JSON("ada@example.com")}}))),
              429);
    EXPECT_EQ(code(send(device, "send_email_code", JSON::dictionary({{"email", JSON("not an address")}}))), 400);

    std::string attached = verifiedDevice(3);
    std::string emailID = requestCode(attached, "bea@example.com");
    ASSERT_EQ(
        code(send(attached, "create_account", accountPayload(40, emailMethod(emailID, outboxCode("bea@example.com"))))),
        0);
    std::string anonymous = verifiedDevice(4);
    clock += SignInEvents::abandonedDeviceLifetime;
    requestCode(verifiedDevice(5), "cy@example.com");
    EXPECT_TRUE(storage.device(device)->removed);
    EXPECT_FALSE(storage.device(attached)->removed);
    // A device that never asked to sign in is a device-only user, not an abandoned attempt.
    EXPECT_FALSE(storage.device(anonymous)->removed);
}

// With the membership events beside the sign-in ones, as the server runs them.
class AccountsInSpacesTest : public SignInEventsTest {
public:
    AccountsInSpacesTest() { logs.setSpaceEvents(&spaceEvents); }

    // A device signed up to account A(seed), whose own timeline is T(seed + 2).
    std::string signedUp(std::uint8_t deviceSeed, std::uint8_t seed, const std::string& address) {
        std::string device = verifiedDevice(deviceSeed);
        std::string emailID = requestCode(device, address);
        JSON created = send(device, "create_account", accountPayload(seed, emailMethod(emailID, outboxCode(address))));
        EXPECT_EQ(code(created), 0) << created.encode();
        return device;
    }

    // Timeline T(seed) with space S(seed + 1) and its generation-0 key K(seed + 2).
    void createTimeline(const std::string& device, std::uint8_t seed) {
        JSON payload = JSON::dictionary(
            {{"timeline", JSON::dictionary({{"id", JSON(identifier(seed))}})},
             {"space", JSON::dictionary(
                           {{"id", JSON(identifier(seed + 1))}, {"name", JSON("Trips")}, {"theme", JSON("blue")}})},
             {"public_key", JSON::dictionary({{"id", JSON(identifier(seed + 2))},
                                              {"data", JSON(randomBytes(32))},
                                              {"generation", JSON(0)}})},
             {"encrypted_private_key", sealedKey(seed + 3, identifier(seed + 2))}});
        ASSERT_EQ(code(send(device, "create_timeline", payload)), 0);
    }

    static JSON sealedKey(std::uint8_t id, const std::string& publicKeyID) {
        return JSON::dictionary({{"id", JSON(identifier(id))},
                                 {"public_key_id", JSON(publicKeyID)},
                                 {"encrypted_data", JSON(randomBytes(80))}});
    }

    ActivityLogs::Outcome handle(const std::string& device, const std::string& topic, const std::string& event,
                                 const JSON& payload = JSON::dictionary()) {
        ActivityLogs::Outcome outcome;
        storage.inTransaction([&] { outcome = logs.handle(device, topic, event, payload); });
        return outcome;
    }

    // Every entry of the log, encoded.
    std::string logText(const std::string& kind, const std::string& id) {
        std::string text;
        for (const LogEntry& entry : sync.entries(kind, id, 0, 1000)) text += entry.json().encode() + "\n";
        return text;
    }

    SpaceEvents spaceEvents{storage, sync, spaces, [this] { return Date(std::chrono::seconds(clock)); }};
};

TEST_F(AccountsInSpacesTest, TheAccountsOwnTimelineIsNeitherLeftNorDeleted) {
    std::string device = signedUp(1, 40, "ada@example.com");
    const Principal account{Principal::Kind::account, identifier(40)};
    const std::string own = identifier(42);
    ASSERT_TRUE(sync.isMember(own, account));
    createTimeline(device, 60);
    for (const char* event : {"leave_timeline", "delete_timeline"}) {
        SCOPED_TRACE(event);
        auto outcome = handle(device, "timelines:" + own, event);
        EXPECT_EQ(code(outcome.reply), 403) << outcome.reply.encode();
        EXPECT_TRUE(outcome.broadcasts.empty());
        EXPECT_TRUE(outcome.closures.empty());
        EXPECT_TRUE(sync.isMember(own, account));
        EXPECT_FALSE(sync.timeline(own)->deleted);
    }
    // Any other timeline of the account is left as before.
    auto left = handle(device, "timelines:" + identifier(60), "leave_timeline");
    EXPECT_EQ(code(left.reply), 0) << left.reply.encode();
    EXPECT_FALSE(sync.isMember(identifier(60), account));
}

// Accounts A and B share a space. A's update reaches A's log whole and the shared timeline in the public form
// only: nothing B can read holds A's sealed metadata.
TEST_F(AccountsInSpacesTest, AnAccountUpdateReachesSharedSpacesInItsPublicFormOnly) {
    std::string deviceA = signedUp(1, 40, "ada@example.com");
    signedUp(2, 50, "bea@example.com");
    const std::string accountA = identifier(40), accountB = identifier(50), shared = identifier(60);
    createTimeline(deviceA, 60);
    auto added = handle(deviceA, "timelines:" + shared, "add_account",
                        JSON::dictionary({{"id", JSON(accountB)},
                                          {"encrypted_private_keys", JSON::array({sealedKey(64, identifier(62))})}}));
    ASSERT_EQ(code(added.reply), 0) << added.reply.encode();

    const std::string sealed = randomBytes(200);
    JSON update = JSON::dictionary({{"id", JSON(accountA)},
                                    {"name", JSON("Ada L.")},
                                    {"metadata", JSON::dictionary({{"emoji", JSON("y")}})},
                                    {"encrypted_metadata", JSON(sealed)},
                                    {"generation", JSON(1)}});
    auto outcome = handle(deviceA, "accounts:" + accountA, "update_account", update);
    ASSERT_EQ(code(outcome.reply), 0) << outcome.reply.encode();
    std::vector<std::string> topics;
    for (const auto& broadcast : outcome.broadcasts) topics.push_back(broadcast.topic);
    std::sort(topics.begin(), topics.end());
    EXPECT_EQ(topics, (std::vector<std::string>{"accounts:" + accountA, "timelines:" + identifier(42),
                                                "timelines:" + shared}));
    for (const auto& broadcast : outcome.broadcasts) {
        SCOPED_TRACE(broadcast.topic);
        const JSON& account = *broadcast.entry.find("account");
        if (broadcast.topic.starts_with("accounts:")) {
            EXPECT_EQ(*account.stringValue("encrypted_metadata"), sealed);
            continue;
        }
        std::vector<std::string> keys;
        for (const auto& [key, value] : *account.dictionaryValue()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"generation", "id", "inserted_at", "metadata", "name",
                                                  "sealing_public_key", "signing_public_key"}));
        EXPECT_EQ(*account.stringValue("name"), "Ada L.");
        EXPECT_EQ(account.intValue("generation"), 2);
        EXPECT_EQ(*account.find("metadata"), *update.find("metadata"));
    }
    for (const auto& [kind, id] : std::vector<std::pair<std::string, std::string>>{
             {"timelines", shared}, {"accounts", accountB}}) {
        SCOPED_TRACE(kind + ":" + id);
        std::string text = logText(kind, id);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find(sealed), std::string::npos);
    }
    // A later add shows the account as it is now.
    EXPECT_EQ(*spaces.publicAccount(accountA)->stringValue("name"), "Ada L.");
}

}  // namespace
}  // namespace quoril::Server
