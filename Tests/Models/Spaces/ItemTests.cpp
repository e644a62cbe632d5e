#include "Models/ModelTestSupport.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/Spaces/ItemEncryptedMetadata.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Spaces/RemoteItem.hpp"
#include "Models/Spaces/RemoteItemWithAttachments.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using MetadataError = ItemEncryptedMetadata::DecodingError;

const JSON itemObject = parse(R"({"id":"aXRlbQ","created_by_device_id":"ZGV2aWNl","generation":7,
    "inserted_at":"2024-03-07T10:11:12.123456Z","encrypted_metadata":"AAEC","created_by_account_id":"YWNjb3VudA",
    "deleted_at":"2024-03-08T00:00:00.000000Z"})");

Item sampleItem() {
    return Item{Identifier::fromBase64URLEncoded("aXRlbQ"),
                Identifier::fromBase64URLEncoded("ZGV2aWNl"),
                std::nullopt,
                0,
                Data(32, 0xAB),
                ItemEncryptedMetadata::empty(),
                dateAt(1'000'000),
                std::nullopt,
                std::nullopt,
                std::nullopt,
                1};
}

bool isMetadataError(const std::optional<MetadataError>& error, JSONDocumentErrorCase errorCase) {
    return error && error->errorCase() == errorCase;
}

TEST(ItemEncryptedMetadata, ReadsItsMembersLeniently) {
    ItemEncryptedMetadata empty = ItemEncryptedMetadata::empty();
    EXPECT_EQ(empty.toJSON(), parse(R"({"version":1})"));
    EXPECT_EQ(empty.version(), 1);
    EXPECT_EQ(empty.thumbnailQuality(), 0);
    EXPECT_EQ(empty.textExtractionQuality(), 0);
    EXPECT_FALSE(empty.hasAttemptedTextExtraction());
    EXPECT_EQ(empty.emailedBy(), std::nullopt);
    EXPECT_EQ(empty.isMigrated(), std::nullopt);

    const struct {
        const char* json;
        std::int64_t quality;
    } qualities[] = {{"2.9", 2}, {"\"2\"", 0}, {"true", 0}, {"null", 0}, {"-1.5", -1}, {"1e300", 0}};
    for (const auto& [value, quality] : qualities) {
        ItemEncryptedMetadata metadata(JSON::dictionary({{"version", 1}, {"thumbnail_quality", parse(value)}}));
        EXPECT_EQ(metadata.thumbnailQuality(), quality) << value;
    }
    EXPECT_FALSE(ItemEncryptedMetadata(parse(R"({"version":1,"has_attempted_text_extraction":1})"))
                     .hasAttemptedTextExtraction());
    for (const char* text : {R"({"version":1})", R"({"version":1,"unstable":[true]})",
                             R"({"version":1,"unstable":{"did_migrate_emojis_april_2024":1}})"})
        EXPECT_EQ(ItemEncryptedMetadata(parse(text)).isMigrated(), std::nullopt) << text;
    EXPECT_EQ(
        ItemEncryptedMetadata(parse(R"({"version":1,"unstable":{"did_migrate_emojis_april_2024":true}})")).isMigrated(),
        true);
}

TEST(ItemEncryptedMetadata, SettersWriteOnlyTheirMember) {
    ItemEncryptedMetadata metadata(parse(R"({"version":4,"kept":{"a":[1]},"unstable":{"other":2}})"));
    metadata.setThumbnailQuality(3);
    metadata.setTextExtractionQuality(2);
    metadata.setHasAttemptedTextExtraction(true);
    metadata.setEmailedBy("a@example.com");
    metadata.setIsMigrated(true);
    EXPECT_EQ(metadata.json(), parse(R"({"version":4,"kept":{"a":[1]},"thumbnail_quality":3,
        "text_extraction_quality":2,"has_attempted_text_extraction":true,"emailed_by":"a@example.com",
        "unstable":{"other":2,"did_migrate_emojis_april_2024":true}})"));
    metadata.setEmailedBy(std::nullopt);
    metadata.setIsMigrated(std::nullopt);
    EXPECT_EQ(*metadata.json().find("emailed_by"), JSON());
    EXPECT_EQ(metadata.emailedBy(), std::nullopt);
    EXPECT_EQ(*metadata.json().find("unstable"), parse(R"({"other":2,"did_migrate_emojis_april_2024":null})"));

    ItemEncryptedMetadata withoutUnstable = ItemEncryptedMetadata::empty();
    withoutUnstable.setIsMigrated(true);
    EXPECT_EQ(withoutUnstable, ItemEncryptedMetadata::empty());
}

TEST(ItemEncryptedMetadata, ChecksTheVersionAndReadsTheOlderStoredForm) {
    EXPECT_TRUE(isMetadataError(thrownError<MetadataError>([] { ItemEncryptedMetadata(parse("[]")); }),
                                JSONDocumentErrorCase::invalidJSON));
    EXPECT_TRUE(isMetadataError(thrownError<MetadataError>([] { ItemEncryptedMetadata(JSON::dictionary()); }),
                                JSONDocumentErrorCase::missingVersion));
    EXPECT_EQ(ItemEncryptedMetadata(parse(R"({"version":1.5})")).version(), 1);

    ItemEncryptedMetadata wrapped =
        ItemEncryptedMetadata::fromJSON(parse(R"({"dictionary":{"version":3,"emailed_by":"x"}})"));
    EXPECT_EQ(wrapped.json(), parse(R"({"version":3,"emailed_by":"x"})"));
    for (const char* text : {R"({"dictionary":{"emailed_by":"x"}})", R"({"version":"1"})"})
        EXPECT_TRUE(isMetadataError(thrownError<MetadataError>([&] { ItemEncryptedMetadata::fromJSON(parse(text)); }),
                                    JSONDocumentErrorCase::missingVersion))
            << text;
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { ItemEncryptedMetadata::fromJSON(parse("[1]")); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
}

TEST(Item, LocalChangesFollowTheMetadataAlone) {
    Item item = sampleItem();
    EXPECT_TRUE(item.hasLocalChanges());
    item.encryptedMetadata = ItemEncryptedMetadata(parse(R"({"version":1,"a":1,"b":2})"));
    item.compareBase = Item::CompareBase{ItemEncryptedMetadata(parse(R"({"b":2,"a":1,"version":1})"))};
    EXPECT_FALSE(item.hasLocalChanges());
    Item touched = item;
    touched.uiVersion = 2;
    touched.updatedAt = dateAt(5);
    EXPECT_FALSE(touched.hasLocalChanges());
    EXPECT_NE(touched, item);
    touched.encryptedMetadata.setThumbnailQuality(1);
    EXPECT_TRUE(touched.hasLocalChanges());
}

TEST(Item, DescriptionNeverShowsTheKey) {
    Item item = sampleItem();
    std::string description = item.description();
    EXPECT_EQ(description.find("q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s"), std::string::npos);
    EXPECT_NE(description.find("key: <redacted, 32 bytes>"), std::string::npos);
    EXPECT_EQ(description.rfind("Item(id: aXRlbQ, createdByDeviceID: ZGV2aWNl", 0), 0u);
}

TEST(RemoteItem, ReadsInItsCheckOrder) {
    const RemoteCodingError itemError = RemoteCodingError::invalidJSONObjectForType("RemoteItem");
    RemoteItem item = RemoteItem::fromWire(itemObject);
    EXPECT_EQ(item.createdByAccountID, Identifier::fromBase64URLEncoded("YWNjb3VudA"));
    EXPECT_EQ(item.encryptedMetadata, (Data{0, 1, 2}));
    EXPECT_EQ(item.insertedAt, dateAt(1709806272123456));
    EXPECT_EQ(RemoteItem::fromWire(with(itemObject, "generation", 7.9)).generation, 7);
    EXPECT_EQ(RemoteItem::fromWire(with(itemObject, "encrypted_metadata", "a*")).encryptedMetadata, std::nullopt);
    for (const JSON& deleted : {JSON(), JSON("soon")})
        EXPECT_EQ(RemoteItem::fromWire(with(itemObject, "deleted_at", deleted)).deletedAt, std::nullopt);
    EXPECT_EQ(RemoteItem::fromWire(with(itemObject, "created_by_account_id", 4)).createdByAccountID, std::nullopt);

    for (const JSON& object :
         {with(itemObject, "inserted_at", std::nullopt), with(itemObject, "inserted_at", "2024-03-07T10:11:12Z"),
          with(itemObject, "generation", "7"), with(with(itemObject, "id", "i!"), "created_by_device_id", 3)})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteItem::fromWire(object); }), itemError);
    JSON badIDs = with(with(itemObject, "id", "i!"), "created_by_device_id", "d!");
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { RemoteItem::fromWire(badIDs); }), "i!"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemoteItem::fromWire(with(badIDs, "created_by_account_id", "a!")); }),
        "a!"));
}

TEST(RemoteItem, WritesTheFixedNameAndOnlyPresentValues) {
    RemoteItem item = RemoteItem::fromWire(itemObject);
    EXPECT_EQ(item.json(), with(itemObject, "encrypted_name", "SXRlbQ"));
    EXPECT_EQ(RemoteItem::fromWire(item.json()), item);
    EXPECT_EQ(RemoteItem::fromJSON(item.toJSON()), item);
    EXPECT_EQ(item.toJSON().find("encrypted_name"), nullptr);

    RemoteItem bare = item;
    bare.createdByAccountID.reset();
    bare.encryptedMetadata.reset();
    bare.deletedAt.reset();
    EXPECT_EQ(bare.json(), parse(R"({"id":"aXRlbQ","created_by_device_id":"ZGV2aWNl","generation":7,
        "inserted_at":"2024-03-07T10:11:12.123456Z","encrypted_name":"SXRlbQ"})"));
    EXPECT_EQ(bare.json().encode(), R"({"created_by_device_id":"ZGV2aWNl","encrypted_name":"SXRlbQ","generation":7,)"
                                    R"("id":"aXRlbQ","inserted_at":"2024-03-07T10:11:12.123456Z"})");
    EXPECT_EQ(RemoteItem::fromJSON(with(with(bare.toJSON(), "deleted_at", nullptr), "created_by_account_id", nullptr)),
              bare);
    EXPECT_NE(std::hash<RemoteItem>()(bare), std::hash<RemoteItem>()(item));
}

const JSON attachmentObject =
    parse(R"({"id":"YXR0","item_id":"aXRlbQ","created_by_device_id":"ZGV2","generation":3,"encrypted_key":"AQI",)"
          R"("metadata":{"version":2,"type":"file"},"encrypted_metadata":"AwQ",)"
          R"("inserted_at":"2024-03-05T08:08:09.123456Z","updated_at":"2024-03-05T08:08:10.000000Z"})");

TEST(RemoteItemWithAttachments, ReadsTheItemAndEveryAttachment) {
    const RemoteCodingError itemError = RemoteCodingError::invalidJSONObjectForType("RemoteItemWithAttachments");
    JSON object = with(itemObject, "attachments", JSON::array({attachmentObject}));
    RemoteItemWithAttachments item = RemoteItemWithAttachments::fromWire(object);
    ASSERT_EQ(item.attachments.size(), 1u);
    EXPECT_EQ(item.attachments[0], RemoteAttachment::fromWire(attachmentObject));
    EXPECT_EQ(item.createdByAccountID, Identifier::fromBase64URLEncoded("YWNjb3VudA"));
    EXPECT_EQ(item.json(), with(itemObject, "attachments", JSON::array({item.attachments[0].json()})));
    EXPECT_EQ(item.json().find("encrypted_name"), nullptr);
    EXPECT_EQ(RemoteItemWithAttachments::fromWire(item.json()), item);

    for (const std::optional<JSON>& attachments :
         {std::optional<JSON>(), std::optional<JSON>(JSON::array()), std::optional<JSON>(parse("[1]")),
          std::optional<JSON>(JSON::array({attachmentObject, 1}))}) {
        RemoteItemWithAttachments bare =
            RemoteItemWithAttachments::fromWire(with(itemObject, "attachments", attachments));
        EXPECT_TRUE(bare.attachments.empty());
        EXPECT_EQ(bare.json().find("attachments"), nullptr);
    }
    JSON badSecond = with(itemObject, "attachments",
                          JSON::array({attachmentObject, with(attachmentObject, "encrypted_key", std::nullopt)}));
    EXPECT_EQ(thrownError<OutgoingActivityError>([&] { RemoteItemWithAttachments::fromWire(badSecond); }),
              OutgoingActivityError::invalidJSONObjectForType("RemoteAttachment"));
    // The item's own structure is checked before its attachments, and its identifiers after them.
    EXPECT_EQ(thrownError<RemoteCodingError>(
                  [&] { RemoteItemWithAttachments::fromWire(with(badSecond, "inserted_at", std::nullopt)); }),
              itemError);
    EXPECT_EQ(
        thrownError<OutgoingActivityError>([&] { RemoteItemWithAttachments::fromWire(with(badSecond, "id", "i!")); }),
        OutgoingActivityError::invalidJSONObjectForType("RemoteAttachment"));
}

}  // namespace
}  // namespace quoril::Models
