#include "HTTPClient/Errors/HTTPErrorResponse.hpp"
#include "HTTPClient/Requests/BinaryTransferRequests.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "HTTPClient/Transfers/DownloadDecoder.hpp"
#include "HTTPClient/Transfers/UploadContentSupport.hpp"
#include "HTTPClient/Transfers/UploadEncoder.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Net/HTTPEngine.hpp"
#include "Server/BinaryTransfers.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/ItemEvents.hpp"
#include "Server/SQLiteItemStorage.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/ServerTestSupport.hpp"
#include "Server/SpaceEvents.hpp"
#include "Server/UploadFrameParser.hpp"
#include "Server/UploadRecords.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>

namespace quoril::Server {
namespace {

using Models::Testing::dateAt;
using Models::Testing::identifier;
using quoril::testing::fileContents;
using quoril::testing::TemporaryDirectory;
using testing::TestDevice;

template <typename T>
T run(Task<T> task) {
    return MainLoop::runUntilComplete(std::move(task));
}

// ---- The frame reader

TEST(UploadFrameParser, ReadsTheSameFramesWhateverTheByteBoundaries) {
    Data body;
    for (const auto& frame : {HTTPClient::UploadEncoder::encodedFrame("devices:AbC", "phx_join", JSON::dictionary()),
                              HTTPClient::UploadEncoder::encodedFrame("", "", JSON::dictionary({{"a", JSON(1)}})),
                              HTTPClient::UploadEncoder::encodedChunkFrame(
                                  "uploads:XYZ", {Data(100, 7), Encryption::Chunk::Tag::final}, 0)}) {
        body.insert(body.end(), frame.begin(), frame.end());
    }
    for (std::size_t step : {body.size(), std::size_t{1}, std::size_t{7}}) {
        UploadFrameParser parser({});
        std::vector<UploadFrame> frames;
        for (std::size_t offset = 0; offset < body.size(); offset += step) {
            parser.feed(std::span(body).subspan(offset, std::min(step, body.size() - offset)),
                        [&](UploadFrame& frame) { frames.push_back(frame); });
        }
        ASSERT_EQ(frames.size(), 3u) << step;
        EXPECT_TRUE(parser.atFrameBoundary());
        EXPECT_EQ(frames[0].topic, "devices:AbC");
        EXPECT_EQ(frames[0].event, "phx_join");
        EXPECT_EQ(std::string(frames[1].payload.begin(), frames[1].payload.end()), R"({"a":1})");
        auto chunk = UploadChunk::parse(frames[2].payload);
        ASSERT_TRUE(chunk);
        EXPECT_TRUE(chunk->isFinal);
        EXPECT_EQ(chunk->cipher.size(), 100u);
    }
}

TEST(UploadFrameParser, RefusesAFrameOnItsHeaderBeforeKeepingItsPayload) {
    struct Case {
        Data bytes;
        const char* why;
    };
    const Case cases[] = {
        {{0x2B, 0x01, 0x01, 0, 0, 0, 0, 0, 0}, "marker"},
        {{0x2A, 0x02, 0x01, 0, 0, 0, 0, 0, 0}, "version"},
        {{0x2A, 0x01, 0x02, 0, 0, 0, 0, 0, 0}, "kind"},
        {{0x2A, 0x01, 0x01, 0, 0, 0x01, 0x00, 0x10, 0x00}, "JSON over 1 MiB"},
        {{0x2A, 0x01, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "chunk of 4 GiB"},
    };
    for (const auto& testCase : cases) {
        UploadFrameParser parser({});
        EXPECT_THROW(parser.feed(testCase.bytes, [](UploadFrame&) {}), UploadFormatError) << testCase.why;
    }
    UploadFrameParser cut({});
    auto frame = HTTPClient::UploadEncoder::encodedFrame("t", "e", JSON::dictionary());
    cut.feed(std::span(frame).first(frame.size() - 1), [](UploadFrame&) { FAIL(); });
    EXPECT_FALSE(cut.atFrameBoundary());
}

// ---- Transfers through the server, by our client

struct BinaryTransferTest : ::testing::Test {
    TemporaryDirectory directory;
    SQLiteServerStorage storage{":memory:"};
    DeviceRegistry registry{storage, {"s3cret", 300, 600, {}}};
    TestDevice device{"AAECAwQFBgcICQoLDA0ODw"};
    TestDevice otherDevice{"EBESExQVFhcYGRobHB0eHw"};
    std::unique_ptr<HTTPServer> server;
    std::shared_ptr<Net::HTTPEngine> engine = Net::HTTPEngine::make();
    UploadRecordsApplier applyRecords;  // none: the record frames are only checked
    UploadCompletion completeUpload;    // none: complete content is only kept on disk
    DownloadAccess downloadAccess;      // none: only the uploading device reads its content
    // The changes an upload carries beside its file record.
    std::function<HTTPClient::UploadEncoder::Content(Models::RemoteAttachmentFile, Identifier, Identifier)> contentOf =
        [](Models::RemoteAttachmentFile file, Identifier device, Identifier attachment) {
            return HTTPClient::testing::uploadContent(std::move(file), std::move(device), std::move(attachment));
        };

    void SetUp() override {
        verify(device);
        verify(otherDevice);
        HTTPServer::Options options;
        options.binaryDirectory = directory.path() / "blobs";
        options.applyUploadRecords = applyRecords;
        options.completeUpload = completeUpload;
        options.downloadAccess = downloadAccess;
        server = std::make_unique<HTTPServer>(options, registry);
        server->start();
    }

    void verify(const TestDevice& testDevice) {
        HTTPAnswer challenge = registry.registerDevice(testDevice.registerBody());
        ASSERT_EQ(challenge.status, 201u);
        ASSERT_EQ(registry
                      .answerChallenge(testDevice.answerBody(*challenge.body.stringValue("id"),
                                                             *challenge.body.stringValue("encrypted_data")))
                      .status,
                  201u);
    }

    URL baseURL() const { return *URL::fromString("http://127.0.0.1:" + std::to_string(server->port()) + "/"); }

    std::string nonce(const TestDevice& testDevice) const {
        return HTTPClient::makeConnectNonce(testDevice.signingPrivate);
    }

    struct Result {
        long status = 0;
        std::string body;
        std::optional<std::filesystem::path> file;
    };

    Result perform(Net::Request request, bool toFile = false) {
        std::promise<Result> done;
        auto result = std::make_shared<Result>();
        Net::TaskCallbacks callbacks;
        callbacks.didReceiveData = [result](Data bytes) { result->body.append(bytes.begin(), bytes.end()); };
        callbacks.didFinishDownloading = [this, result](const std::filesystem::path& path) {
            result->file = directory.path() / ("downloaded-" + std::to_string(counter_++));
            std::filesystem::rename(path, *result->file);
        };
        callbacks.didComplete = [result, &done](const Net::Completion& completion) {
            if (completion.response) result->status = completion.response->statusCode;
            done.set_value(*result);
        };
        Net::TaskOptions options;
        if (toFile) options.downloadDirectory = directory.path() / "tmp";
        auto id = engine->makeTask(std::move(request), options, makeSerialQueue("tests.binary-transfers"), callbacks);
        engine->resume(id);
        return done.get_future().get();
    }

    // An upload body for a file of `size` bytes (in chunks of 400 plaintext bytes unless told), written to a file.
    struct Upload {
        std::filesystem::path body;
        Data plaintext;
        Models::Attachment attachment;
    };

    Upload makeUpload(const std::string& deviceID, std::size_t size, std::int64_t maxChunkSize = 417) {
        Data plaintext(size);
        for (std::size_t i = 0; i < size; ++i) plaintext[i] = static_cast<std::uint8_t>(i * 13 + 1);
        auto encrypter = Encryption::AsyncStreamEncrypter::make(plaintext, maxChunkSize);
        const auto attachmentID = Identifier::random(16);
        Models::RemoteAttachmentFile file{attachmentID,
                                          "application/octet-stream",
                                          static_cast<std::int64_t>(size),
                                          "incomplete",
                                          encrypter->chunkCount(),
                                          encrypter->maxChunkSize(),
                                          encrypter->header(),
                                          dateAt(3)};
        auto content = contentOf(file, Identifier::fromBase64URLEncoded(deviceID), attachmentID);
        auto frames = HTTPClient::UploadEncoder::encodedFileAttachment(encrypter, content);
        auto path = directory.path() / (attachmentID.description() + ".velmora.upload.binary.v1");
        std::ofstream out(path, std::ios::binary);
        while (auto frame = run(frames->next())) {
            out.write(reinterpret_cast<const char*>(frame->data()), static_cast<std::streamsize>(frame->size()));
        }
        auto attachment = Models::Testing::sampleAttachment();
        attachment.id = attachmentID;
        attachment.key = encrypter->key();
        attachment.file = Models::Testing::attachmentFile(UTTypeExtensions::UTType("public.data"), std::nullopt);
        attachment.file->header = encrypter->header();
        attachment.file->maxChunkSize = encrypter->maxChunkSize();
        attachment.file->chunkCount = encrypter->chunkCount();
        attachment.file->size = static_cast<std::int64_t>(size);
        return {path, plaintext, attachment};
    }

    Result upload(const Upload& body, const TestDevice& sender) {
        return perform(HTTPClient::BinaryTransferRequests::upload(
            baseURL(), Identifier::fromBase64URLEncoded(sender.id), body.body, nonce(sender)));
    }

    Result download(const Identifier& attachmentID, const TestDevice& reader,
                    std::optional<std::string> nonceText = {}) {
        return perform(
            HTTPClient::BinaryTransferRequests::download(baseURL(), Identifier::fromBase64URLEncoded(reader.id),
                                                         attachmentID, nonceText.value_or(nonce(reader))),
            true);
    }

    // The plaintext of a downloaded file, as the client's download decoder reads it.
    Data decoded(const Upload& body, const std::filesystem::path& file) {
        Models::Download record{identifier("ZG93bg"), body.attachment.id, body.attachment.itemID,
                                file.filename().string(), dateAt(1)};
        auto decoder = HTTPClient::DownloadDecoder::make(
            record, body.attachment, [this](const std::string& relative) { return directory.path() / relative; });
        auto iterator = decoder->makeAsyncIterator();
        Data plain;
        while (auto chunk = run(iterator.next())) plain.insert(plain.end(), chunk->begin(), chunk->end());
        return plain;
    }

    int counter_ = 0;
};

TEST_F(BinaryTransferTest, AnUploadIsAcknowledgedWithExactlyTheEmptyObjectAndDownloadsIntact) {
    // Larger than the limit of ordinary request bodies: uploads are read as they arrive.
    auto body = makeUpload(device.id, 3'000'000, 65536 + 17);
    auto uploaded = upload(body, device);
    EXPECT_EQ(uploaded.status, 200);
    EXPECT_EQ(uploaded.body, "{}");

    // A retried upload replays the same body: the same again is success. Once complete, content stays as it is:
    // a body with other ciphertext for the same record is read and acknowledged but changes nothing.
    EXPECT_EQ(upload(body, device).body, "{}");
    auto tampered = fileContents(body.body);
    tampered[tampered.size() - 1] ^= 0x01;
    std::ofstream(body.body, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(tampered.data()), static_cast<std::streamsize>(tampered.size()));
    EXPECT_EQ(upload(body, device).body, "{}");

    auto downloaded = download(body.attachment.id, device);
    ASSERT_EQ(downloaded.status, 200);
    ASSERT_TRUE(downloaded.file);
    EXPECT_EQ(decoded(body, *downloaded.file), body.plaintext);
}

// Content of a whole number of full slices has no final chunk: its last record carries the tag it was uploaded
// with, so that the reader can open it. Sizes around the slice of 400 bytes.
TEST_F(BinaryTransferTest, EveryContentSizeDownloadsWithTheTagsItWasUploadedWith) {
    for (std::size_t size : {1u, 399u, 400u, 401u, 800u, 1200u}) {
        auto body = makeUpload(device.id, size);
        ASSERT_EQ(upload(body, device).body, "{}") << size;
        auto downloaded = download(body.attachment.id, device);
        ASSERT_EQ(downloaded.status, 200) << size;
        ASSERT_TRUE(downloaded.file) << size;
        const auto bytes = fileContents(*downloaded.file);
        // The last record's tag: 7 bytes after its marker and index, 417 + 16 bytes from the end for a full slice.
        const auto lastSlice = size % 400 == 0 ? 400 : size % 400;
        const std::string tag(bytes.end() - static_cast<std::ptrdiff_t>(lastSlice + 17 + 11),
                              bytes.end() - static_cast<std::ptrdiff_t>(lastSlice + 17 + 4));
        EXPECT_EQ(tag, size % 400 == 0 ? "message" : "final  ") << size;
        EXPECT_EQ(decoded(body, *downloaded.file), body.plaintext) << size;
    }
}

TEST_F(BinaryTransferTest, TransfersNeedTheDevicesOwnProof) {
    auto body = makeUpload(device.id, 900);
    ASSERT_EQ(upload(body, device).body, "{}");
    const auto id = Identifier::fromBase64URLEncoded(device.id);
    const auto used = nonce(device);
    ASSERT_EQ(download(body.attachment.id, device, used).status, 200);

    struct Case {
        const char* why;
        Net::Request request;
        long status;
    };
    auto withoutHeader = HTTPClient::BinaryTransferRequests::download(baseURL(), id, body.attachment.id, nonce(device));
    withoutHeader.headers.erase(withoutHeader.headers.begin() + 1);
    auto namesAnother = HTTPClient::BinaryTransferRequests::download(baseURL(), id, body.attachment.id, nonce(device));
    namesAnother.headers[0].second = otherDevice.id;
    const Case cases[] = {
        {"replayed nonce", HTTPClient::BinaryTransferRequests::download(baseURL(), id, body.attachment.id, used), 403},
        {"nonce of another device",
         HTTPClient::BinaryTransferRequests::download(baseURL(), id, body.attachment.id, nonce(otherDevice)), 403},
        {"no nonce", withoutHeader, 403},
        {"device header names another", namesAnother, 403},
        {"the other device's own proof for this attachment",
         HTTPClient::BinaryTransferRequests::download(baseURL(), Identifier::fromBase64URLEncoded(otherDevice.id),
                                                      body.attachment.id, nonce(otherDevice)),
         403},
        {"unknown attachment",
         HTTPClient::BinaryTransferRequests::download(baseURL(), id, Identifier::random(16), nonce(device)), 404},
        {"upload with another device's proof",
         HTTPClient::BinaryTransferRequests::upload(baseURL(), id, body.body, nonce(otherDevice)), 403},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(perform(testCase.request).status, testCase.status) << testCase.why;
    }
    // The other device cannot send content into this device's attachment under its own name either.
    auto stolen = makeUpload(otherDevice.id, 900);
    EXPECT_EQ(upload(stolen, device).status, 403);
}

TEST_F(BinaryTransferTest, MalformedBodiesAreRefusedAndLeaveTheFileIncomplete) {
    auto body = makeUpload(device.id, 1150);  // chunks of 400, 400 and 350 plaintext bytes
    const auto whole = fileContents(body.body);
    // The last frame: a 30-byte topic ("uploads:" and a 22-character id) and 350 + 17 bytes of ciphertext.
    const auto lastChunk = whole.size() - (30 + 367 + 32);
    struct Case {
        const char* why;
        Data bytes;
        long status;
    };
    const Case cases[] = {
        {"cut inside the last frame", Data(whole.begin(), whole.end() - 5), 400},
        {"last chunk missing", Data(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lastChunk)), 400},
        {"not frames", Data(3000, 0x2B), 400},
    };
    for (const auto& testCase : cases) {
        auto path = directory.path() / "bad.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(testCase.bytes.data()),
                   static_cast<std::streamsize>(testCase.bytes.size()));
        auto result = perform(HTTPClient::BinaryTransferRequests::upload(
            baseURL(), Identifier::fromBase64URLEncoded(device.id), path, nonce(device)));
        EXPECT_EQ(result.status, testCase.status) << testCase.why;
        // The refusal is the maker's error body, which the client decodes (a 410 there means a gone space).
        const auto refusal = HTTPClient::VelmoraHTTPErrorResponse::fromJSON(JSON::decode(result.body));
        EXPECT_EQ(refusal.code, testCase.status) << testCase.why;
        EXPECT_EQ(refusal.name, "bad_request") << testCase.why;
        EXPECT_FALSE(refusal.message.empty()) << testCase.why;
        EXPECT_EQ(download(body.attachment.id, device).status, 409) << testCase.why;
    }
    const auto gone = HTTPClient::VelmoraHTTPErrorResponse::fromJSON(uploadRefusal(410, "space deleted").body);
    EXPECT_EQ(gone, (HTTPClient::VelmoraHTTPErrorResponse{410, "gone", "space deleted"}));
}

TEST_F(BinaryTransferTest, TheNotificationFetchChecksTheNonceAgainstThePathDevice) {
    auto fetch = [&](const std::string& nonceText) {
        Net::Request request;
        request.url = baseURL().absoluteString() + "api/v1/devices/" + device.id + "/notifications/bm90aWY";
        request.headers = {{"Accept", "application/json"}, {"X-Velmora-Nonce", nonceText}};
        return perform(request).status;
    };
    EXPECT_EQ(fetch(nonce(device)), 404);  // proven; the server keeps no notifications yet
    EXPECT_EQ(fetch(nonce(otherDevice)), 403);
    EXPECT_EQ(fetch(HTTPClient::failedConnectNonce), 403);
}

// The server answers "100 Continue" only once the device has proven itself; a refused upload is answered at once,
// before any of its body is sent.
TEST_F(BinaryTransferTest, ExpectContinueIsAnsweredAfterTheHeadersAreChecked) {
    for (bool proven : {true, false}) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::string head = "PUT /binary/api/user/" + device.id +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x.velmora.binary.v1\r\n"
                           "Content-Length: 5000\r\nExpect: 100-continue\r\nX-Velmora-Device-ID: " +
                           device.id + "\r\nX-Velmora-Nonce: " + (proven ? nonce(device) : nonce(otherDevice)) +
                           "\r\n\r\n";
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        std::string answer;
        char buffer[512];
        while (answer.find("\r\n\r\n") == std::string::npos) {
            auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        EXPECT_EQ(answer.starts_with("HTTP/1.1 100 Continue"), proven) << answer;
        EXPECT_EQ(answer.starts_with("HTTP/1.1 403"), !proven) << answer;
    }
}


// ---- The upload's record frames, applied through the channel's handlers

// Stands in for the channel's handlers, which keep the records: it remembers each record it has seen and answers
// a replay with the duplicate code, as they do. Each call also writes into the server's own storage, so that a
// refused body shows whether its records were undone.
struct UploadRecordTest : BinaryTransferTest {
    struct Call {
        std::string deviceID;
        std::string topic;
        std::string event;
        bool contentStored = false;  // the attachment's file record existed when the record was applied
    };
    std::vector<Call> calls;
    std::set<std::string> seen;
    std::optional<std::pair<std::string, JSON>> refusal;  // an event and the reply that refuses it
    std::vector<std::string> attachments;
    int writes = 0;

    UploadRecordTest() {
        applyRecords = channelEventsApplier(
            [this](const std::string& deviceID, const std::string& topic, const std::string& event, const JSON& payload) {
                storage.rememberNonce(deviceID, Data{static_cast<std::uint8_t>(writes++)}, 1LL << 40, 0);
                bool stored = false;
                for (const auto& id : attachments) stored = stored || BinaryStore(directory.path() / "blobs").file(id);
                calls.push_back({deviceID, topic, event, stored});
                if (refusal && refusal->first == event) return refusal->second;
                if (!seen.insert(topic + " " + event + " " + payload.encode()).second) {
                    return JSON::dictionary({{"status", JSON(std::string("error"))},
                                             {"response", JSON::dictionary({{"code", JSON(1000)},
                                                                            {"reason", JSON(std::string("duplicate"))}})}});
                }
                return JSON::dictionary({{"status", JSON(std::string("ok"))}, {"response", JSON::dictionary()}});
            });
    }

    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.event);
        return names;
    }
};

TEST_F(UploadRecordTest, RecordsAreAppliedInBodyOrderBeforeTheContentAndReplaysAreSuccess) {
    auto body = makeUpload(device.id, 1150);
    attachments.push_back(body.attachment.id.description());
    ASSERT_EQ(upload(body, device).body, "{}");
    // The file variant: the item, then its attachment, then its place in the space.
    const std::vector<std::string> expected{"create_timeline", "create_item", "create_attachment", "add_item_to_space"};
    EXPECT_EQ(events(), expected);
    for (const auto& call : calls) {
        EXPECT_EQ(call.deviceID, device.id);
        EXPECT_FALSE(call.contentStored) << call.event;
    }
    // A retried upload replays every record: each is a duplicate now, which is success.
    ASSERT_EQ(upload(body, device).body, "{}");
    EXPECT_EQ(calls.size(), 2 * expected.size());
    EXPECT_EQ(download(body.attachment.id, device).status, 200);
}

TEST_F(UploadRecordTest, ARefusedRecordRefusesTheBodyAndUndoesItsRecords) {
    auto refusedWith = [](JSON code) {
        auto response = JSON::dictionary({{"reason", JSON(std::string("refused"))}});
        if (!code.isNull()) response = JSON::dictionary({{"code", code}, {"reason", JSON(std::string("refused"))}});
        return JSON::dictionary({{"status", JSON(std::string("error"))}, {"response", response}});
    };
    struct Case {
        const char* event;
        JSON reply;
        long status;
        const char* name;
    };
    const Case cases[] = {
        {"add_item_to_space", refusedWith(JSON(410)), 410, "gone"},
        {"create_item", refusedWith(JSON(422)), 409, "conflict"},
        {"create_timeline", refusedWith(JSON(403)), 403, "forbidden"},
        {"create_attachment", refusedWith(JSON(std::string("410"))), 400, "bad_request"},
        {"add_item_to_space", refusedWith(JSON()), 400, "bad_request"},
    };
    for (const auto& testCase : cases) {
        auto body = makeUpload(device.id, 900);
        refusal = {testCase.event, testCase.reply};
        const int writesBefore = writes;
        auto result = upload(body, device);
        EXPECT_EQ(result.status, testCase.status) << testCase.event;
        const auto error = HTTPClient::VelmoraHTTPErrorResponse::fromJSON(JSON::decode(result.body));
        EXPECT_EQ(error.code, testCase.status) << testCase.event;
        EXPECT_EQ(error.name, testCase.name) << testCase.event;
        // Nothing of the body stays: neither the records written before the refusal nor the file record.
        for (int write = writesBefore; write < writes; ++write) {
            EXPECT_TRUE(storage.rememberNonce(device.id, Data{static_cast<std::uint8_t>(write)}, 1LL << 40, 0))
                << testCase.event << " write " << write;
        }
        EXPECT_EQ(download(body.attachment.id, device).status, 404) << testCase.event;
    }
}

// ---- Upload records through the channel's own events, into the activity logs

// The server's records and logs in its own storage, fed by upload bodies whose changes name records of the
// sizes the server keeps (16-byte identifiers), one timeline and item for every body.
struct UploadedRecordsTest : BinaryTransferTest {
    std::function<Date()> now = [] { return Date(std::chrono::seconds(1'700'000'000)); };
    SQLiteSyncStorage sync{storage};
    SQLiteItemStorage items{storage};
    ItemEvents itemEvents{sync, items, now};
    ActivityLogs logs{storage, sync, now, &itemEvents};
    SQLiteSpaceStorage spaces{storage};
    SpaceEvents spaceEvents{storage, sync, spaces, now};
    Identifier timelineID = Identifier::random(16);
    Identifier spaceID = Identifier::random(16);
    Identifier itemID = Identifier::random(16);

    UploadedRecordsTest() {
        logs.setSpaceEvents(&spaceEvents);
        applyRecords = activityLogsApplier(logs);
        completeUpload = itemEventsCompletion(itemEvents);
        downloadAccess = itemEventsAccess(itemEvents);
        contentOf = [this](Models::RemoteAttachmentFile file, Identifier device, Identifier attachmentID) {
            Models::RemoteSpace space{spaceID,      std::nullopt, 1,           "Trips", "blue", std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt};
            Models::RemotePublicKey publicKey{Identifier::random(16), space.id, Data(32, 3), 0};
            Models::RemoteItem item{itemID, device, std::nullopt, Data{1, 2}, 1, dateAt(7), std::nullopt};
            Models::RemoteAttachment attachment{attachmentID, item.id,         device,    std::nullopt, std::nullopt,
                                                1,            Data{5, 5},      JSON::dictionary(),      Data{6, 6},
                                                std::move(file), dateAt(8),    dateAt(9), std::nullopt, {}};
            return HTTPClient::UploadEncoder::Content{device,
                                                      {timelineID, 0, space, std::nullopt, std::nullopt},
                                                      std::nullopt,
                                                      space,
                                                      publicKey,
                                                      {Identifier::random(16), publicKey.id, Data(80, 4)},
                                                      item,
                                                      JSON::dictionary(),
                                                      Data(80, 5),
                                                      attachment};
        };
    }

    // The log's entries, read in a transaction of the server's storage.
    JSON::Array page(const std::string& topic) {
        ActivityLogs::Outcome outcome;
        storage.inTransaction([&] {
            outcome = logs.handle(device.id, topic, "get_activities",
                                  JSON::dictionary({{"after_offset", JSON(0)}, {"limit", JSON(100)}}));
        });
        const JSON* response = outcome.reply.find("response");
        const JSON::Array* activities = response ? response->arrayValue("activities") : nullptr;
        EXPECT_TRUE(activities) << outcome.reply.encode();
        return activities ? *activities : JSON::Array{};
    }

    // The log's entries as "offset type".
    std::vector<std::string> entries(const std::string& topic) {
        std::vector<std::string> found;
        for (const JSON& entry : page(topic)) {
            found.push_back(std::to_string(*entry.intValue("offset")) + " " + *entry.stringValue("type"));
        }
        return found;
    }
};

TEST_F(UploadedRecordsTest, AnUploadsRecordsAndItsCompleteFileLandInTheLogsOnceAndAGoneTimelineRefusesTheNext) {
    auto first = makeUpload(device.id, 900);
    ASSERT_EQ(upload(first, device).body, "{}");
    const std::string timeline = "timelines:" + timelineID.description();
    EXPECT_EQ(entries("devices:" + device.id), std::vector<std::string>{"1 create_timeline_activity"});
    // The file variant creates the attachment before the item joins the space: adding the item brings it along.
    // Its last chunk completes the file, at the next generation.
    const std::vector<std::string> expected{"1 add_item_to_space_activity", "2 create_attachment_activity",
                                            "3 update_attachment_activity"};
    EXPECT_EQ(entries(timeline), expected);
    const JSON created = *page(timeline)[1].find("attachment");
    const JSON completed = *page(timeline)[2].find("attachment");
    EXPECT_EQ(*created.find("file")->stringValue("state"), "incomplete");
    EXPECT_EQ(created.intValue("generation"), 1);
    EXPECT_EQ(*completed.find("file")->stringValue("state"), "complete");
    EXPECT_EQ(*completed.find("file")->stringValue("updated_at"), "2023-11-14T22:13:20.000000Z");
    EXPECT_EQ(completed.intValue("generation"), 2);
    EXPECT_EQ(*page(timeline)[2].stringValue("updated_by_device_id"), device.id);
    EXPECT_EQ(download(first.attachment.id, device).status, 200);

    // A retried body replays every record and the content: acknowledged, and no log grows.
    ASSERT_EQ(upload(first, device).body, "{}");
    EXPECT_EQ(entries(timeline), expected);

    // A second attachment of the same item goes to the space the item is in.
    auto second = makeUpload(device.id, 300);
    ASSERT_EQ(upload(second, device).body, "{}");
    const std::vector<std::string> afterSecond{"4 create_attachment_activity", "5 update_attachment_activity"};
    const auto all = entries(timeline);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()), afterSecond);

    // Once the timeline is deleted, an upload into it is refused as gone, and none of its records stay.
    storage.inTransaction([&] { logs.handle(device.id, timeline, "delete_timeline", JSON::dictionary()); });
    auto late = makeUpload(device.id, 300);
    const auto refused = upload(late, device);
    EXPECT_EQ(refused.status, 410);
    EXPECT_EQ(HTTPClient::VelmoraHTTPErrorResponse::fromJSON(JSON::decode(refused.body)).code, 410);
    EXPECT_EQ(download(late.attachment.id, device).status, 404);
    std::optional<JSON> lateAttachment;
    storage.inTransaction([&] { lateAttachment = items.attachment(late.attachment.id.description()); });
    EXPECT_EQ(lateAttachment, std::nullopt);
}

// Another device fetches content it did not upload only while it reaches the item: through a timeline whose space
// holds the item.
TEST_F(UploadedRecordsTest, AnotherDeviceFetchesContentOnlyWhileATimelineHoldingTheItemHasIt) {
    auto body = makeUpload(device.id, 900);
    ASSERT_EQ(upload(body, device).body, "{}");
    const auto uploaded = download(body.attachment.id, device);
    ASSERT_EQ(uploaded.status, 200);
    EXPECT_EQ(download(body.attachment.id, otherDevice).status, 403);

    const Principal reader{Principal::Kind::device, otherDevice.id};
    storage.inTransaction([&] { sync.addMember(timelineID.description(), reader); });
    const auto fetched = download(body.attachment.id, otherDevice);
    ASSERT_EQ(fetched.status, 200);
    ASSERT_TRUE(fetched.file && uploaded.file);
    EXPECT_EQ(fileContents(*fetched.file), fileContents(*uploaded.file));
    EXPECT_EQ(download(Identifier::random(16), otherDevice).status, 404);

    storage.inTransaction([&] { sync.removeMember(timelineID.description(), reader); });
    EXPECT_EQ(download(body.attachment.id, otherDevice).status, 403);
}

}  // namespace
}  // namespace quoril::Server
