#include "HTTPClient/Transfers/DownloadDecoder.hpp"
#include "HTTPClient/Transfers/UploadEncoder.hpp"

#include "Base64URL/Base64URL.hpp"
#include "HTTPClient/Transfers/UploadContentSupport.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace quoril::HTTPClient {
namespace {

using Models::Testing::dateAt;
using Models::Testing::identifier;
using quoril::testing::fileContents;
using quoril::testing::TemporaryDirectory;

template <typename T>
T run(Task<T> task) {
    return MainLoop::runUntilComplete(std::move(task));
}

// Runs the independent libsodium-wrappers peer and returns what it printed.
nlohmann::json runPeer(const std::string& arguments) {
    const std::string script = std::string(QUORIL_TEST_DATA) + "/../peers/transfer-codec.mjs";
    const std::string command = "node '" + script + "' " + arguments;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot run node");
    std::string output;
    char buffer[4096];
    while (auto n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    return nlohmann::json::parse(output);
}

Data bytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

Data concat(std::initializer_list<Data> parts) {
    Data all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- Upload frames

TEST(UploadEncoder, JoinAndChunkFramesMatchTheFormatByteForByte) {
    auto join = UploadEncoder::encodedFrame("devices:AbC", "phx_join", JSON::dictionary());
    EXPECT_EQ(join, concat({{0x2A, 0x01, 0x01, 0x0B, 0x08, 0x02, 0x00, 0x00, 0x00},
                            bytes("devices:AbC"),
                            bytes("phx_join"),
                            bytes("{}")}));
    EXPECT_EQ(join.size(), 30u);

    Data cipher(100);
    for (std::size_t i = 0; i < cipher.size(); ++i) cipher[i] = static_cast<std::uint8_t>(i);
    auto chunk = UploadEncoder::encodedChunkFrame("uploads:XYZ", {cipher, Encryption::Chunk::Tag::final}, 0);
    EXPECT_EQ(chunk, concat({{0x2A, 0x01, 0x00, 0x0B, 0x0C, 0x6F, 0x00, 0x00, 0x00},
                             bytes("uploads:XYZ"),
                             bytes("upload_chunk"),
                             {0x2A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x64, 0x00, 0x00, 0x00},
                             cipher}));
    EXPECT_EQ(chunk.size(), 143u);

    auto frame = UploadEncoder::encodedFrame("t", "e", JSON::dictionary({{"b", JSON(1)}, {"a", JSON("x/y")}}));
    EXPECT_EQ(std::string(frame.begin() + 11, frame.end()), R"({"a":"x\/y","b":1})");

    EXPECT_THROW(UploadEncoder::encodedFrame(std::string(256, 't'), "e", JSON::dictionary()), std::length_error);
    EXPECT_THROW(UploadEncoder::encodedChunkFrame("t", {cipher, Encryption::Chunk::Tag::message}, 1LL << 32),
                 std::length_error);
}

class UploadBodyTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;

    UploadEncoder::Content content(bool withLink, std::optional<Models::RemoteAttachmentFile> file = std::nullopt) {
        auto result = testing::uploadContent(std::move(file));
        if (withLink) {
            result.timelineLinkInfo =
                RemoteTimelineLinkInfo{identifier("bGluaw"), {Data(32, 1), Data(80, 2)}, Data(40, 3), {}, Data(20, 4)};
        }
        return result;
    }

    nlohmann::json parse(const Data& body, const std::string& key = "AA", const std::string& header = "AA") {
        auto path = directory.path() / "body.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        return runPeer("upload '" + path.string() + "' " + key + " " + header);
    }

    static std::vector<std::string> topicsAndEvents(const nlohmann::json& parsed) {
        std::vector<std::string> result;
        for (const auto& frame : parsed["frames"]) {
            result.push_back(frame["topic"].get<std::string>() + " " + frame["event"].get<std::string>());
        }
        return result;
    }
};

TEST_F(UploadBodyTest, AnAttachmentWithoutContentReplaysItsChangesInOrder) {
    for (bool withLink : {false, true}) {
        auto parsed = parse(run(UploadEncoder::encodedAttachment(content(withLink))));
        std::vector<std::string> expected = {"devices:ZGV2 phx_join", "devices:ZGV2 create_timeline",
                                             "timelines:dGw phx_join"};
        if (withLink) expected.push_back("timelines:dGw create_timeline_link");
        expected.insert(expected.end(), {"devices:ZGV2 create_item", "timelines:dGw add_item_to_space",
                                         "devices:ZGV2 create_attachment"});
        EXPECT_EQ(topicsAndEvents(parsed), expected);
        const auto& frames = parsed["frames"];
        EXPECT_EQ(frames[0]["text"], "{}");
        EXPECT_EQ(frames[1]["json"]["space"]["name"], "Trips");
        const auto& add = frames[withLink ? 5 : 4]["json"];
        EXPECT_EQ(add["target_public_key_id"], "cHVi");
        EXPECT_EQ(add["space_id"], "c3BhY2U");
        if (withLink) {
            EXPECT_EQ(frames[3]["json"]["symmetric_key"]["target_public_key_id"], "cHVi");
        }
        EXPECT_EQ(frames.back()["json"]["id"], "YXR0");
    }
}

TEST_F(UploadBodyTest, FileContentFollowsTheUploadJoinAndOpensWithTheStreamKey) {
    auto source = directory.path() / "photo.jpg";
    Data plaintext(1000);
    for (std::size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<std::uint8_t>(i * 7);
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(plaintext.data()), 1000);
    auto encrypter = Encryption::AsyncStreamEncrypter::make(source, 417);  // 400 plaintext bytes per chunk
    Models::RemoteAttachmentFile file{identifier("YXR0"),  "image/jpeg", 1000, "incomplete", 3, 417,
                                      encrypter->header(), dateAt(3)};
    auto frames = UploadEncoder::encodedFileAttachment(encrypter, content(false, file));
    Data body;
    for (;;) {
        auto frame = run(frames->next());
        if (!frame) break;
        body.insert(body.end(), frame->begin(), frame->end());
    }
    auto parsed = parse(body, base64URLEncodedString(encrypter->key()), base64URLEncodedString(encrypter->header()));

    EXPECT_EQ(topicsAndEvents(parsed),
              (std::vector<std::string>{"devices:ZGV2 phx_join", "devices:ZGV2 create_timeline",
                                        "timelines:dGw phx_join", "devices:ZGV2 create_item",
                                        "devices:ZGV2 create_attachment", "timelines:dGw add_item_to_space",
                                        "uploads:YXR0 phx_join", "uploads:YXR0 upload_chunk",
                                        "uploads:YXR0 upload_chunk", "uploads:YXR0 upload_chunk"}));
    EXPECT_EQ(parsed["frames"][6]["text"], R"({"id":"YXR0"})");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parsed["frames"][7 + i]["index"], i);
        EXPECT_EQ(parsed["frames"][7 + i]["final"], i == 2 ? 1 : 0);
    }
    EXPECT_TRUE(parsed["finalSeen"].get<bool>());
    EXPECT_EQ(parsed["plaintext"], base64URLEncodedString(plaintext));
    EXPECT_FALSE(run(frames->next()));
}

TEST_F(UploadBodyTest, AConsumerThatStopsLeavesTheRestOfTheFileUnread) {
    auto encrypter = Encryption::AsyncStreamEncrypter::make(Data(4000, 1), 417);
    ASSERT_EQ(encrypter->chunkCount(), 10);
    {
        auto frames = UploadEncoder::encodedFileAttachment(encrypter, content(false));
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(run(frames->next()));  // seven change frames and one chunk
    }
    int left = 0;
    while (run(encrypter->next())) ++left;
    EXPECT_EQ(left, 9);
}

// ---- Download files

class DownloadDecoderTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    nlohmann::json peer = runPeer("downloads '" + directory.path().string() + "'");

    Models::Attachment attachment(std::int64_t chunkCount, std::int64_t size = 104) {
        auto result = Models::Testing::sampleAttachment();
        result.key = *base64URLDecoded(peer["key"].get<std::string>());
        result.file = Models::Testing::attachmentFile(UTTypeExtensions::UTType("public.data"), std::nullopt);
        result.file->header = *base64URLDecoded(peer["header"].get<std::string>());
        result.file->maxChunkSize = peer["maxChunkSize"].get<std::int64_t>();
        result.file->chunkCount = chunkCount;
        result.file->size = size;
        return result;
    }

    std::shared_ptr<DownloadDecoder> decoder(const std::string& name, const Models::Attachment& attachment) {
        Models::Download download{identifier("ZG93bg"), attachment.id, attachment.itemID, name, dateAt(1)};
        return DownloadDecoder::make(download, attachment,
                                     [this](const std::string& relative) { return directory.path() / relative; });
    }

    // The plaintext read before the failure, and the failure.
    static std::pair<Data, std::exception_ptr> readAll(const std::shared_ptr<DownloadDecoder>& decoder) {
        auto iterator = decoder->makeAsyncIterator();
        Data plain;
        try {
            for (;;) {
                auto chunk = run(iterator.next());
                if (!chunk) return {plain, nullptr};
                plain.insert(plain.end(), chunk->begin(), chunk->end());
            }
        } catch (...) {
            return {plain, std::current_exception()};
        }
    }

    static std::optional<std::string> invalidChunkIndex(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const DownloadDecoderError& e) {
            if (e.errorCase() == DownloadDecoderError::Case::invalidChunk) return e.payload();
        } catch (...) {
        }
        return std::nullopt;
    }
};

TEST_F(DownloadDecoderTest, AWholeFileDecryptsAndTrailingBytesAreIgnored) {
    auto [plain, error] = readAll(decoder("good", attachment(3)));
    EXPECT_FALSE(error);
    EXPECT_EQ(base64URLEncodedString(plain), peer["plaintext"].get<std::string>());
}

TEST_F(DownloadDecoderTest, MalformedOrCutFilesFailAtTheRecordThatIsWrong) {
    struct Case {
        std::string file;
        std::int64_t chunkCount;
        std::optional<std::string> invalidChunk;  // absent: another error (the decrypter's)
    };
    const Case cases[] = {
        {"truncated", 2, "1"},   // the server's record says two chunks; the second is not final
        {"hugeLength", 3, "1"},  // 2^31 bytes announced: refused before any allocation
        {"indexGap", 3, "1"},    {"zeroLength", 3, "1"},
        {"cutInCipher", 3, "1"}, {"wrongTag", 3, std::nullopt},  // the tag text says final; the sealed tag says message
    };
    for (const auto& testCase : cases) {
        auto [plain, error] = readAll(decoder(testCase.file, attachment(testCase.chunkCount)));
        ASSERT_TRUE(error) << testCase.file;
        EXPECT_EQ(invalidChunkIndex(error), testCase.invalidChunk) << testCase.file;
        EXPECT_EQ(plain.size(), 47u) << testCase.file;  // the first chunk was good
    }
}

TEST_F(DownloadDecoderTest, AFileThatEndsBeforeTheRecordCountFailsAtTheMissingRecord) {
    // Two whole records where the server's record counts three; then the good file cut at every byte of its
    // second record's header (marker, index, tag text, length) and at its end.
    auto [twoOfThree, missingThird] = readAll(decoder("truncated", attachment(3)));
    EXPECT_EQ(invalidChunkIndex(missingThird), "2");
    EXPECT_EQ(twoOfThree.size(), 94u);

    const auto good = fileContents(directory.path() / "good");
    constexpr std::size_t firstRecord = 1 + 4 + 7 + 4 + 64;
    for (std::size_t cut = firstRecord; cut <= firstRecord + 16; ++cut) {
        const auto name = "cut-" + std::to_string(cut);
        std::ofstream(directory.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(cut));
        auto [plain, error] = readAll(decoder(name, attachment(3)));
        EXPECT_EQ(invalidChunkIndex(error), "1") << cut;
        EXPECT_EQ(plain.size(), 47u) << cut;
    }
}

TEST_F(DownloadDecoderTest, AFileOfWholeSlicesMayEndWithoutTheFinalTagButNotShort) {
    auto exact = attachment(2, 94);
    exact.file->header = *base64URLDecoded(peer["exactHeader"].get<std::string>());
    auto [plain, error] = readAll(decoder("exact", exact));
    EXPECT_FALSE(error);
    const auto all = *base64URLDecoded(peer["plaintext"].get<std::string>());
    EXPECT_EQ(plain, Data(all.begin(), all.begin() + 94));
    // The same records with a record that claims one chunk fewer, or a size that is not whole slices, are cut.
    for (auto [count, size] : {std::pair<std::int64_t, std::int64_t>{1, 94}, {2, 95}, {2, 104}}) {
        auto cut = attachment(count, size);
        cut.file->header = exact.file->header;
        EXPECT_EQ(invalidChunkIndex(readAll(decoder("exact", cut)).second), std::to_string(count - 1)) << size;
    }
}

TEST_F(DownloadDecoderTest, NoRecordsAreEmptyOnlyForAnEmptyFile) {
    auto empty = readAll(decoder("never-opened", attachment(0, 0)));
    EXPECT_FALSE(empty.second);
    EXPECT_TRUE(empty.first.empty());
    EXPECT_EQ(invalidChunkIndex(readAll(decoder("never-opened", attachment(0, 104))).second), "0");
}

TEST_F(DownloadDecoderTest, ConstructionNeedsAPathAndAFileRecord) {
    auto withoutFile = attachment(3);
    withoutFile.file.reset();
    Models::Download download{identifier("ZG93bg"), withoutFile.id, withoutFile.itemID, std::nullopt, dateAt(1)};
    auto expand = [](const std::string& relative) { return std::filesystem::path(relative); };
    try {
        DownloadDecoder::make(download, attachment(3), expand);
        FAIL();
    } catch (const DownloadDecoderError& error) {
        EXPECT_EQ(error.errorCase(), DownloadDecoderError::Case::missingDownloadURL);
        EXPECT_EQ(error.payload(), "ZG93bg");
    }
    download.relativePath = "good";
    try {
        DownloadDecoder::make(download, withoutFile, expand);
        FAIL();
    } catch (const DownloadDecoderError& error) {
        EXPECT_EQ(error.errorCase(), DownloadDecoderError::Case::missingFile);
        EXPECT_EQ(error.payload(), "YXR0");
    }
}

}  // namespace
}  // namespace quoril::HTTPClient
