#include "Models/ModelTestSupport.hpp"
#include "Models/Attachments/AttachmentFile.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using UTTypeExtensions::UTType;

const JSON fileObject =
    parse(R"({"attachment_id":"YXR0YWNo","mime":"application/pdf","size":12,"state":"complete","chunk_count":1,)"
          R"("max_chunk_byte_size":65536,"stream_header":"AQID","updated_at":"2024-03-05T08:08:09.123456Z","x":1})");

AttachmentFile sampleFile(std::optional<std::string> relativePath, AttachmentFile::State state) {
    return AttachmentFile{Identifier::fromBase64URLEncoded("YXR0YWNo"),
                          UTType::pdf(),
                          12,
                          state,
                          Data{1, 2, 3},
                          65536,
                          1,
                          std::move(relativePath),
                          dateAt(1'709'626'089'123'456)};
}

TEST(AttachmentFile, StatePredicatesAndLocalURL) {
    using State = AttachmentFile::State;
    struct Case {
        std::optional<std::string> path;
        State state;
        bool local, remote, pending;
    };
    for (const Case& item :
         {Case{std::nullopt, State::incomplete, false, false, false},
          Case{std::nullopt, State::complete, false, true, false}, Case{"f/a", State::incomplete, true, false, true},
          Case{"f/a", State::complete, true, true, false}, Case{"f/a", State::cancelled, true, false, false}}) {
        AttachmentFile file = sampleFile(item.path, item.state);
        EXPECT_EQ(file.isLocal(), item.local);
        EXPECT_EQ(file.isAvailableRemotely(), item.remote);
        EXPECT_EQ(file.isPendingUpload(), item.pending);
    }
    int calls = 0;
    RelativePathResolver resolver = [&](const std::string& path) {
        ++calls;
        return URL::fileURLWithPath(path, false, URL::fileURLWithPath("/base", true));
    };
    EXPECT_EQ(sampleFile(std::nullopt, State::complete).fileURL(resolver), std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sampleFile("f/a", State::complete).fileURL(resolver)->absoluteString(), "file:///base/f/a");
}

TEST(AttachmentFile, StateTextsAreExact) {
    EXPECT_EQ(AttachmentFile::decodeState("cancelled"), AttachmentFile::State::cancelled);
    EXPECT_EQ(AttachmentFile::rawValue(AttachmentFile::State::incomplete), "incomplete");
    EXPECT_EQ(AttachmentFile::stateFromRawValue("Complete"), std::nullopt);
    EXPECT_EQ(thrownError<AttachmentFile::StateDecodingError>([] { AttachmentFile::decodeState("paused"); }),
              AttachmentFile::StateDecodingError("paused"));
}

TEST(AttachmentFile, OrdersByUpdateThenIdentifier) {
    AttachmentFile first = sampleFile(std::nullopt, AttachmentFile::State::complete);
    AttachmentFile second = first;
    second.id = Identifier::fromBase64URLEncoded("Yg");
    second.relativePath = "other";
    EXPECT_TRUE(first < second);  // "YX…" < "Yg" by text
    EXPECT_FALSE(first < first);
    AttachmentFile twin = first;
    twin.size = 99;
    EXPECT_TRUE(first <= twin && twin <= first);
    EXPECT_FALSE(first < twin || twin < first);
    second.updatedAt = first.updatedAt - std::chrono::seconds(1);
    EXPECT_TRUE(second < first && first > second && first >= second);
}

TEST(AttachmentFile, ServerFormOfALocalDescriptor) {
    AttachmentFile file = sampleFile("f/a", AttachmentFile::State::complete);
    RemoteAttachmentFile remote = file.remoteAttachmentFile();
    EXPECT_EQ(remote.mime, "application/pdf");
    EXPECT_EQ(remote.state, "complete");
    EXPECT_EQ(remote, RemoteAttachmentFile::fromWire(fileObject));
    file.kind = UTType("com.example.nothing-known");
    EXPECT_EQ(file.remoteAttachmentFile().mime, "application/octet-stream");
    EXPECT_NE(std::hash<AttachmentFile>()(file), std::hash<AttachmentFile>()(sampleFile("f/a", file.state)));
}

TEST(RemoteAttachmentFile, ReadsInItsCheckOrder) {
    const OutgoingActivityError formError = OutgoingActivityError::invalidJSONObjectForType("RemoteAttachmentFile");
    RemoteAttachmentFile remote = RemoteAttachmentFile::fromWire(fileObject);
    EXPECT_EQ(remote.attachmentID.base64URLEncodedString(), "YXR0YWNo");
    EXPECT_EQ(remote.streamHeader, (Data{1, 2, 3}));
    EXPECT_EQ(remote.maxChunkSize, 65536);
    EXPECT_EQ(RemoteAttachmentFile::fromWire(with(fileObject, "size", 12.9)).size, 12);
    EXPECT_EQ(RemoteAttachmentFile::fromWire(with(fileObject, "state", "paused")).state, "paused");

    for (const auto& [key, value] :
         std::vector<std::pair<const char*, std::optional<JSON>>>{{"size", JSON("12")},
                                                                  {"size", std::nullopt},
                                                                  {"size", JSON(1e300)},
                                                                  {"mime", JSON(nullptr)},
                                                                  {"chunk_count", JSON(true)},
                                                                  {"stream_header", JSON("A*")},
                                                                  {"updated_at", JSON("2024-03-05T08:08:09Z")},
                                                                  {"updated_at", std::nullopt}}) {
        EXPECT_EQ(
            thrownError<OutgoingActivityError>([&] { RemoteAttachmentFile::fromWire(with(fileObject, key, value)); }),
            formError)
            << key;
    }
    JSON badIdentifier = with(fileObject, "attachment_id", "a*b");
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemoteAttachmentFile::fromWire(badIdentifier); }), "a*b"));
    EXPECT_EQ(thrownError<OutgoingActivityError>(
                  [&] { RemoteAttachmentFile::fromWire(with(badIdentifier, "updated_at", std::nullopt)); }),
              formError);
}

TEST(RemoteAttachmentFile, WritesTheEightMembers) {
    RemoteAttachmentFile remote = RemoteAttachmentFile::fromWire(fileObject);
    JSON written = remote.json();
    EXPECT_EQ(written.encode(),
              R"({"attachment_id":"YXR0YWNo","chunk_count":1,"max_chunk_byte_size":65536,"mime":"application\/pdf",)"
              R"("size":12,"state":"complete","stream_header":"AQID","updated_at":"2024-03-05T08:08:09.123456Z"})");
    EXPECT_EQ(RemoteAttachmentFile::fromWire(written), remote);
    remote.streamHeader = Data{0xFF};
    EXPECT_EQ(*remote.json().stringValue("stream_header"), "_w");
}

TEST(StreamEncryptionMetadata, AllOrNothing) {
    EXPECT_EQ(StreamEncryptionMetadata::make(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(StreamEncryptionMetadata::make(Data{}, 10, 2), (StreamEncryptionMetadata{Data{}, 10, 2}));
    for (auto body :
         std::vector<std::function<void()>>{[] { StreamEncryptionMetadata::make(Data{1}, std::nullopt, std::nullopt); },
                                            [] { StreamEncryptionMetadata::make(std::nullopt, 10, 2); },
                                            [] { StreamEncryptionMetadata::make(Data{1}, 10, std::nullopt); }}) {
        auto error = thrownError<InitError>(body);
        EXPECT_TRUE(error && error->errorCase() == InitError::Case::invalidArguments);
    }
}

}  // namespace
}  // namespace quoril::Models
