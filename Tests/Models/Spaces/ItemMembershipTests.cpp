#include "Models/ModelTestSupport.hpp"
#include "Models/Spaces/ItemMembership.hpp"
#include "Models/Spaces/ItemReaction.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using Metadata = ItemMembership::Metadata;

const Identifier accountID = Identifier::fromBase64URLEncoded("YWNjb3VudA");
const Identifier deviceID = Identifier::fromBase64URLEncoded("ZGV2aWNl");
const Identifier otherID = Identifier::fromBase64URLEncoded("b3RoZXI");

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

ItemReaction reaction(std::set<Identifier> identifiers) {
    return ItemReaction{"👍", std::move(identifiers), dateAt(1709806272123456)};
}

const char* reactionText = R"({"emoji":"👍","device_or_account_ids":["b3RoZXI","YWNjb3VudA"],
    "first_reacted_at":"2024-03-07T10:11:12.123456Z"})";

TEST(ItemReaction, MergesTheCurrentUserByKind) {
    const CurrentUser account = signedIn();
    const CurrentUser device = CurrentUser::device(currentDevice());
    // Each row: the identifiers before, the user, what insert and remove return and leave.
    const struct {
        std::set<Identifier> before;
        const CurrentUser* user;
        bool contains;
        bool inserted;
        std::set<Identifier> afterInsert;
        bool removed;
        std::set<Identifier> afterRemove;
    } rows[] = {
        {{accountID}, &account, true, false, {accountID}, true, {}},
        {{deviceID}, &account, true, true, {accountID, deviceID}, true, {}},
        {{otherID}, &account, false, true, {accountID, otherID}, false, {otherID}},
        {{accountID}, &device, false, true, {accountID, deviceID}, false, {accountID}},
        {{deviceID}, &device, true, false, {deviceID}, true, {}},
    };
    for (const auto& row : rows) {
        ItemReaction inserted = reaction(row.before);
        EXPECT_EQ(inserted.contains(std::optional<CurrentUser>(*row.user)), row.contains);
        EXPECT_EQ(inserted.insert(*row.user), row.inserted);
        EXPECT_EQ(inserted.deviceOrAccountIDs, row.afterInsert);
        ItemReaction removed = reaction(row.before);
        EXPECT_EQ(removed.remove(*row.user), row.removed);
        EXPECT_EQ(removed.deviceOrAccountIDs, row.afterRemove);
        EXPECT_EQ(removed.isEmpty(), row.afterRemove.empty());
    }
    // After insert then remove the device's own identifier stays: remove takes at most one.
    ItemReaction both = reaction({deviceID});
    both.insert(account);
    both.remove(account);
    EXPECT_TRUE(both.contains(std::optional<CurrentUser>(account)));
    EXPECT_FALSE(reaction({accountID, deviceID}).contains(std::optional<CurrentUser>()));
    EXPECT_TRUE(reaction({accountID}).contains(account.account().value()));
    EXPECT_FALSE(reaction({accountID}).contains(currentDevice()));
}

TEST(ItemReaction, JSONFormIsSortedAndReadInItsCheckOrder) {
    ItemReaction read = ItemReaction::read(parse(reactionText));
    EXPECT_EQ(read, reaction({accountID, otherID}));
    EXPECT_EQ(read.count(), 2u);
    // Sorted by text: "YWNj..." before "b3Ro...".
    EXPECT_EQ(*read.json().find("device_or_account_ids"), parse(R"(["YWNjb3VudA","b3RoZXI"])"));
    EXPECT_EQ(ItemReaction::read(read.json()), read);
    EXPECT_EQ(ItemReaction::fromJSON(read.toJSON()), read);
    EXPECT_EQ(std::hash<ItemReaction>()(read), std::hash<ItemReaction>()(ItemReaction::read(read.json())));

    const JSON object = parse(reactionText);
    EXPECT_TRUE(ItemReaction::read(with(object, "device_or_account_ids", JSON::array())).isEmpty());
    EXPECT_EQ(
        ItemReaction::read(with(object, "device_or_account_ids", parse(R"(["YWNjb3VudA","YWNjb3VudA"])"))).count(), 1u);
    const struct {
        JSON object;
        const char* key;
        const char* description;
    } failures[] = {
        {with(object, "emoji", std::nullopt), "emoji", "Missing emoji"},
        {with(with(object, "emoji", 1), "first_reacted_at", 3), "emoji", "Missing emoji"},
        {with(object, "device_or_account_ids", "YWNj"), "device_or_account_ids", "Missing device or account IDs"},
        {with(object, "device_or_account_ids", parse(R"(["YWNj",1])")), "device_or_account_ids",
         "Missing device or account IDs"},
        {with(object, "first_reacted_at", 1709806272), "first_reacted_at", "Missing first reacted at"},
        {with(object, "first_reacted_at", "2024-03-07T10:11:12Z"), "first_reacted_at", "Missing first reacted at"},
    };
    for (const auto& [bad, key, description] : failures) {
        auto error = thrownError<DecodingError>([&] { ItemReaction::read(bad); });
        EXPECT_TRUE(isDecodingError(error, DecodingError::Case::valueNotFound, description)) << description;
        EXPECT_TRUE(error && error->codingPath() == CodingPath{key});
    }
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] {
                                      ItemReaction::read(
                                          with(object, "device_or_account_ids", parse(R"(["YWNj","no!"])")));
                                  }),
                                  "no!"));
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([] {
                                      ItemReaction::fromTexts("x", {"YWNj", "a!"}, dateAt(0));
                                  }),
                                  "a!"));
}

TEST(ItemMembershipMetadata, ReadsDaysReactionsAndMigratesOldDays) {
    const struct {
        const char* input;
        std::vector<DayDate> days;
        const char* kept;
    } rows[] = {
        {R"({"version":1})", {}, R"({"version":1,"encrypted_reactions":[]})"},
        {R"({"version":2,"days":["2024-03-07"]})",
         {{2024, 3, 7}},
         R"({"version":2,"dates":["2024-03-07"],"encrypted_reactions":[]})"},
        {R"({"version":1,"dates":["2024-3-7"],"days":["2020-01-01"],"encrypted_reactions":{}})",
         {{2024, 3, 7}},
         R"({"version":1,"dates":["2024-3-7"],"days":["2020-01-01"],"encrypted_reactions":[]})"},
        {R"({"version":1,"dates":["2024-03-07",5],"x":{"y":1}})",
         {},
         R"({"version":1,"dates":["2024-03-07",5],"encrypted_reactions":[],"x":{"y":1}})"},
        {R"({"version":1,"dates":["2024-03-07",5],"days":["2024-01-02"]})",
         {{2024, 1, 2}},
         R"({"version":1,"dates":["2024-01-02"],"encrypted_reactions":[]})"},
    };
    for (const auto& [input, days, kept] : rows) {
        Metadata metadata(parse(input));
        EXPECT_EQ(metadata.days(), days) << input;
        EXPECT_EQ(metadata.json(), parse(kept)) << input;
        EXPECT_EQ(Metadata::fromJSON(metadata.toJSON()), metadata) << input;
    }
    Metadata withReaction(
        JSON::dictionary({{"version", 1}, {"encrypted_reactions", JSON::array({parse(reactionText)})}}));
    EXPECT_EQ(withReaction.encryptedReactions(), std::vector<ItemReaction>{reaction({accountID, otherID})});

    for (const char* text : {R"({"version":"1"})", R"({})", "[]"}) {
        auto error = thrownError<Metadata::CodingError>([&] { Metadata{parse(text)}; });
        EXPECT_TRUE(error && error->errorCase() == Metadata::CodingError::Case::missingVersion) << text;
    }
    auto dayError =
        thrownError<DayDate::InitializationError>([] { Metadata(parse(R"({"version":1,"dates":["soon"]})")); });
    EXPECT_TRUE(dayError && dayError->text() == "soon");
    // A bad reaction is reported before a bad day.
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([] {
            Metadata(parse(R"({"version":1,"dates":["soon"],"encrypted_reactions":[{"device_or_account_ids":[]}]})"));
        }),
        DecodingError::Case::valueNotFound, "Missing emoji"));
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { Metadata::fromJSON(JSON("x")); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
}

TEST(ItemMembershipMetadata, BuildersAndTypedWritesKeepOtherMembers) {
    Metadata empty = Metadata::empty();
    EXPECT_EQ(empty.json(), parse(R"({"version":1,"dates":[],"encrypted_reactions":[],"unstable":{}})"));
    EXPECT_EQ(Metadata::forDays({}).json(), parse(R"({"version":1,"encrypted_reactions":[]})"));
    EXPECT_NE(Metadata::forDays({}), empty);
    EXPECT_EQ(Metadata::forDays({{2024, 3, 7}}).json(),
              parse(R"({"version":1,"dates":["2024-03-07"],"encrypted_reactions":[]})"));
    EXPECT_EQ(Metadata::make(2, {}, {}, JSON(3)).unstable(), JSON::dictionary());

    Metadata metadata(parse(R"({"version":1,"days":["2020-01-01"],"other":[1]})"));
    metadata.setDays({{2024, 3, 7}, {2024, 3, 7}});
    metadata.setEncryptedReactions({reaction({otherID, accountID})});
    metadata.setUnstable(parse(R"({"flag":true})"));
    metadata.setVersion(3);
    EXPECT_EQ(metadata.json(), parse(R"({"version":3,"dates":["2024-03-07","2024-03-07"],"other":[1],
        "encrypted_reactions":[{"emoji":"👍","device_or_account_ids":["YWNjb3VudA","b3RoZXI"],
        "first_reacted_at":"2024-03-07T10:11:12.123456Z"}],"unstable":{"flag":true}})"));
    EXPECT_EQ(Metadata(metadata.json()), metadata);
    EXPECT_EQ(Metadata(metadata.json()).days(), metadata.days());

    Metadata otherMember = empty;
    otherMember.setUnstable(parse(R"({"a":1})"));
    EXPECT_NE(otherMember, empty);
}

TEST(ItemMembership, LocalChangesCompareTheObjectsExactly) {
    ItemMembership membership{otherID,      accountID,    1, Metadata::forDays({{2024, 3, 7}}), dateAt(0),
                              std::nullopt, std::nullopt, 1};
    EXPECT_TRUE(membership.hasLocalChanges());
    membership.compareBase = ItemMembership::CompareBase{membership.metadata};
    EXPECT_FALSE(membership.hasLocalChanges());
    membership.uiVersion = 5;
    EXPECT_FALSE(membership.hasLocalChanges());
    membership.metadata.setDays({{2024, 3, 8}});
    EXPECT_TRUE(membership.hasLocalChanges());
    membership.metadata.setDays({{2024, 3, 7}});
    EXPECT_FALSE(membership.hasLocalChanges());

    membership.compareBase = ItemMembership::CompareBase{Metadata(parse(R"({"version":1,"dates":["2024-3-7"]})"))};
    membership.metadata = membership.compareBase->metadata;
    membership.metadata.setDays({{2024, 3, 7}});
    EXPECT_TRUE(membership.hasLocalChanges());
}

TEST(ItemMembership, CompareBaseReadsTheMetadataAsObjectOrText) {
    ItemMembership::CompareBase base{Metadata::forDays({{2024, 3, 7}})};
    JSON stored = base.toJSON();
    EXPECT_EQ(ItemMembership::CompareBase::fromJSON(stored), base);
    JSON asText = JSON::dictionary({{"metadata", base.metadata.json().encode()}});
    EXPECT_EQ(ItemMembership::CompareBase::fromJSON(asText), base);
    // Text that is not JSON fails as any record read from text does, with the record's decoding error.
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] {
                                    ItemMembership::CompareBase::fromJSON(JSON::dictionary({{"metadata", "{"}}));
                                }),
                                DecodingError::Case::dataCorrupted, "The given data was not valid JSON."));
    auto error = thrownError<Metadata::CodingError>([] {
        ItemMembership::CompareBase::fromJSON(JSON::dictionary({{"metadata", R"({"dates":[]})"}}));
    });
    EXPECT_TRUE(error && error->errorCase() == Metadata::CodingError::Case::missingVersion);
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] {
                                    ItemMembership::CompareBase::fromJSON(JSON::dictionary({{"metadata", 3}}));
                                }),
                                DecodingError::Case::typeMismatch));
}

TEST(RemoteItemMembership, CodesMetadataOnlyWhenPresent) {
    RemoteItemMembership membership{otherID, accountID, 4, std::nullopt, dateAt(1709806272123456)};
    JSON coded = membership.toJSON();
    EXPECT_EQ(coded, parse(R"({"space_id":"b3RoZXI","item_id":"YWNjb3VudA","generation":4,
        "inserted_at":"2024-03-07T10:11:12.123456Z"})"));
    EXPECT_EQ(RemoteItemMembership::fromJSON(coded), membership);
    membership.metadata = parse(R"({"version":1,"encrypted_reactions":"c2VhbGVk"})");
    EXPECT_EQ(RemoteItemMembership::fromJSON(membership.toJSON()), membership);
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { RemoteItemMembership::fromJSON(with(coded, "generation", std::nullopt)); }),
        DecodingError::Case::keyNotFound));
}

}  // namespace
}  // namespace quoril::Models
