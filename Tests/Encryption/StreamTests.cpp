#include "Encryption/Stream.hpp"
#include "Encryption/StreamWorkingSet.hpp"
#include "EncryptionTestSupport.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace quoril::Encryption {
namespace {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;
using Tag = Chunk::Tag;
using namespace quoril::testing;

struct FixtureStream {
    ByteString key, header;
    std::vector<Chunk> cipher, plain;
};

FixtureStream fixtureStream() {
    const auto& fixture = fixtures()["secretStream"];
    FixtureStream stream{fixtureBytes(fixture["key"]), fixtureBytes(fixture["header"]), {}, {}};
    for (const auto& chunk : fixture["chunks"]) {
        const auto tag = *tagFromRawValue(chunk["tag"].get<int>());
        stream.cipher.push_back({fixtureBytes(chunk["cipher"]), tag});
        stream.plain.push_back({fixtureBytes(chunk["plain"]), tag});
    }
    return stream;
}

TEST(ChunkTag, ReadsOnlyTheTwoSevenByteForms) {
    const std::pair<ByteString, std::optional<Tag>> cases[] = {
        {textBytes("final  "), Tag::final},
        {textBytes("message"), Tag::message},
        {textBytes("final"), std::nullopt},
        {textBytes("final "), std::nullopt},
        {textBytes("Final  "), std::nullopt},
        {textBytes("message "), std::nullopt},
        {ByteString{0xff, 0xfe, 0x66, 0x69, 0x6e, 0x61, 0x6c}, std::nullopt},
        {ByteString{}, std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(tagFromBytes(bytes), expected) << std::string(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(stringValue(Tag::final), "final");
    EXPECT_EQ(stringValue(Tag::message), "message");
    EXPECT_EQ(tagFromRawValue(0), Tag::message);
    EXPECT_EQ(tagFromRawValue(1), Tag::final);
    EXPECT_EQ(tagFromRawValue(2), std::nullopt);
    EXPECT_EQ(tagFromRawValue(-1), std::nullopt);
}

TEST(Chunk, CodesItsBytesAndItsTagAsTheRawValue) {
    for (const Chunk& chunk : {Chunk{{0xfb, 0xff, 0x00}, Tag::final}, Chunk{{}, Tag::message}}) {
        const JSON coded = chunk.toJSON();
        EXPECT_EQ(*coded.find("tag"), chunk.tag == Tag::final ? 1 : 0);
        EXPECT_EQ(Chunk::fromJSON(JSON::decode(coded.encode())), chunk);
    }
    const Chunk finalChunk{{0xfb, 0xff}, Tag::final};
    EXPECT_EQ(finalChunk.toJSON().encode(), R"({"data":"-_8","tag":1})");

    for (const char* text : {R"({"data":"AA","tag":2})", R"({"data":"AA","tag":"final"})", R"({"tag":0})"}) {
        EXPECT_THROW(Chunk::fromJSON(JSON::decode(text)), Models::DecodingError) << text;
    }
}

TEST(Stream, SizesArePlainArithmetic) {
    EXPECT_EQ(Stream::keySize, 32);
    EXPECT_EQ(Stream::headerSize, 24);
    EXPECT_EQ(Stream::messageSize(10), -7);
    EXPECT_EQ(Stream::cipherSize(0), 17);
}

TEST(Stream, DecryptsARunMadeByAnotherImplementation) {
    auto stream = fixtureStream();
    auto tracker = detail::startDecrypting(stream.key, stream.header, 64);
    for (std::size_t i = 0; i < stream.cipher.size(); ++i) {
        EXPECT_EQ(detail::decryptChunk(tracker, stream.cipher[i].data, stream.cipher[i].tag), stream.plain[i].data);
    }
}

// A round trip alone would not notice a wrong mapping of the tags to libsodium's.
TEST(Stream, RefusesAlteredTagsReorderedAndEmptyChunks) {
    auto stream = fixtureStream();
    const auto failure = [&](const std::vector<Chunk>& run) {
        auto tracker = detail::startDecrypting(stream.key, stream.header, 64);
        try {
            for (const auto& chunk : run) detail::decryptChunk(tracker, chunk.data, chunk.tag);
        } catch (const EncryptionError& error) {
            return error.errorCase();
        }
        return EncryptionErrorCase::invalidPointerValue;
    };
    const Chunk& first = stream.cipher[0];
    const Chunk& last = stream.cipher[1];
    EXPECT_EQ(failure({{first.data, Tag::final}}), EncryptionErrorCase::invalidStreamTag);
    EXPECT_EQ(failure({first, {last.data, Tag::message}}), EncryptionErrorCase::invalidStreamTag);
    EXPECT_EQ(failure({last}), EncryptionErrorCase::couldNotDecryptMessage);
    EXPECT_EQ(failure({{{}, Tag::message}}), EncryptionErrorCase::couldNotDecryptMessage);
    ByteString truncated(last.data.begin(), last.data.end() - 1);
    EXPECT_EQ(failure({first, {truncated, Tag::final}}), EncryptionErrorCase::couldNotDecryptMessage);
    EXPECT_EQ(failure({first, {ByteString(82), Tag::final}}), EncryptionErrorCase::cipherExceedsMaxSize);
}

TEST(Stream, EncryptsAnEmptySliceToSeventeenBytes) {
    auto encrypting = detail::startEncrypting(8);
    const auto cipher = detail::encryptChunk(encrypting.tracker, {}, Tag::final);
    EXPECT_EQ(cipher.size(), 17u);
    auto tracker = detail::startDecrypting(encrypting.key, encrypting.header, 8);
    EXPECT_TRUE(detail::decryptChunk(tracker, cipher, Tag::final).empty());
}

TEST(Stream, RefusesWrongLengthsOfKeysHeadersAndChunkSizes) {
    const ByteString key(32), header(24);
    EXPECT_EQ(thrownError([&] { detail::startDecrypting(ByteString(31), header, 64); }),
              EncryptionError(EncryptionErrorCase::incorrectKeySize));
    EXPECT_EQ(thrownError([&] { detail::startDecrypting(ByteString(33), header, 64); }),
              EncryptionError(EncryptionErrorCase::incorrectKeySize));
    EXPECT_EQ(thrownError([&] { detail::startDecrypting(key, ByteString(23), 64); }),
              EncryptionError(EncryptionErrorCase::invalidArguments));
    for (std::int64_t size : {std::int64_t{17}, std::int64_t{0}, std::int64_t{-5}, Stream::maxChunkSizeLimit + 1}) {
        EXPECT_EQ(
            thrownError([&] { detail::requireServableChunkSize(size, EncryptionErrorCase::couldNotDecryptStream); }),
            EncryptionError(EncryptionErrorCase::couldNotDecryptStream))
            << size;
    }
    EXPECT_NO_THROW(detail::requireServableChunkSize(18, EncryptionErrorCase::couldNotDecryptStream));
    EXPECT_NO_THROW(
        detail::requireServableChunkSize(Stream::maxChunkSizeLimit, EncryptionErrorCase::couldNotDecryptStream));
}

TEST(Stream, RefusesEveryChunkAfterRelease) {
    auto encrypting = detail::startEncrypting(8);
    encrypting.tracker.deallocate();
    EXPECT_EQ(thrownError([&] { detail::encryptChunk(encrypting.tracker, textBytes("x"), Tag::final); }),
              EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated));
    EXPECT_EQ(thrownError([&] { detail::decryptChunk(encrypting.tracker, ByteString(20), Tag::final); }),
              EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated));
}

std::string hex(const ByteString& bytes) {
    std::string text;
    char pair[3];
    for (auto byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// Runs PyNaCl on the script with the given input lines; nothing when PyNaCl is not installed.
std::optional<std::string> runPyNaCl(const std::string& script, const std::string& input) {
    if (std::system("/usr/bin/python3 -c 'import nacl' 2>/dev/null") != 0) return std::nullopt;
    const auto directory = std::filesystem::temp_directory_path();
    const auto scriptPath = directory / ("stream-check-" + std::to_string(::getpid()) + ".py");
    const auto inputPath = directory / ("stream-check-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(scriptPath) << script;
    std::ofstream(inputPath) << input;
    const std::string command = "/usr/bin/python3 " + scriptPath.string() + " < " + inputPath.string();
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    std::filesystem::remove(scriptPath);
    std::filesystem::remove(inputPath);
    return output;
}

TEST(Stream, InteroperatesWithPyNaClInBothDirections) {
    // Ours to PyNaCl: PyNaCl pulls our chunks and prints each plaintext and the tag libsodium authenticated.
    auto encrypting = detail::startEncrypting(40);
    const ByteString first(40, 0x41), second = textBytes("tail");
    const auto firstCipher = detail::encryptChunk(encrypting.tracker, first, Tag::message);
    const auto secondCipher = detail::encryptChunk(encrypting.tracker, second, Tag::final);
    const std::string input =
        hex(encrypting.key) + "\n" + hex(encrypting.header) + "\n" + hex(firstCipher) + "\n" + hex(secondCipher) + "\n";
    const auto pulled = runPyNaCl(R"(import sys
import nacl.bindings as b
lines = [bytes.fromhex(l.strip()) for l in sys.stdin if l.strip()]
state = b.crypto_secretstream_xchacha20poly1305_state()
b.crypto_secretstream_xchacha20poly1305_init_pull(state, lines[1], lines[0])
for cipher in lines[2:]:
    message, tag = b.crypto_secretstream_xchacha20poly1305_pull(state, cipher)
    print(message.hex(), tag)
)",
                                  input);
    if (!pulled) GTEST_SKIP() << "PyNaCl is not installed";
    EXPECT_EQ(*pulled, hex(first) + " 0\n" + hex(second) + " 3\n");

    // PyNaCl to ours: a fresh run pushed by PyNaCl decrypts here.
    const auto pushed = runPyNaCl(R"(import nacl.bindings as b
import nacl.utils
key = nacl.utils.random(32)
state = b.crypto_secretstream_xchacha20poly1305_state()
header = b.crypto_secretstream_xchacha20poly1305_init_push(state, key)
print(key.hex())
print(header.hex())
print(b.crypto_secretstream_xchacha20poly1305_push(state, b"x" * 40).hex())
print(b.crypto_secretstream_xchacha20poly1305_push(state, b"end", tag=b.crypto_secretstream_xchacha20poly1305_TAG_FINAL).hex())
)",
                                  "");
    ASSERT_TRUE(pushed);
    std::istringstream lines(*pushed);
    std::string keyHex, headerHex, firstHex, lastHex;
    lines >> keyHex >> headerHex >> firstHex >> lastHex;
    auto tracker = detail::startDecrypting(hexBytes(keyHex), hexBytes(headerHex), 40);
    EXPECT_EQ(detail::decryptChunk(tracker, hexBytes(firstHex), Tag::message), ByteString(40, 'x'));
    EXPECT_EQ(detail::decryptChunk(tracker, hexBytes(lastHex), Tag::final), textBytes("end"));
}

}  // namespace
}  // namespace quoril::Encryption
