#include "HTTPClient/ModelDownloads/ModelArchive.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Net/LoopbackPeers.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <future>
#include <map>

namespace quoril::HTTPClient {
namespace {

using quoril::testing::TemporaryDirectory;

// A ZIP archive written with libzip directly: entry names to contents (a name ending in "/" is a folder).
void writeArchive(const std::filesystem::path& path, const std::map<std::string, std::string>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        if (name.ends_with("/")) {
            zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string read(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::int64_t errorCode(const std::function<void()>& work) {
    try {
        work();
    } catch (const Error& error) {
        return error.code();
    }
    return 0;
}

class ModelArchiveTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    FileSystem fileSystem{directory.path()};
    std::filesystem::path models = directory.path() / "velmora" / "llms";
    std::filesystem::path archive = directory.path() / "archive.zip";
    Models::LocalModel model = Models::LocalModel::fromRawValue("tiny-model");

    void SetUp() override {
        std::filesystem::create_directories(models / "other-model");
        std::ofstream(models / "other-model" / "weights.bin") << "other";
    }

    // Nothing of an unpacking is left beside the models.
    std::vector<std::string> modelFolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(models)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ModelArchiveTest, InstallsOnlyTheModelsDirectoryAndReplacesItsEarlierCopy) {
    std::filesystem::create_directories(models / "tiny-model");
    std::ofstream(models / "tiny-model" / "stale.bin") << "old";
    writeArchive(archive, {{"tiny-model/", ""},
                           {"tiny-model/config.json", "{}"},
                           {"tiny-model/weights.bin", "new"},
                           {"other-model/weights.bin", "overwritten?"},
                           {"loose.txt", "x"}});

    auto names = ModelArchive::install(fileSystem, archive, models, model);

    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "weights.bin"}));
    EXPECT_EQ(read(models / "tiny-model" / "weights.bin"), "new");
    EXPECT_EQ(read(models / "other-model" / "weights.bin"), "other");
    EXPECT_EQ(modelFolderNames(), (std::vector<std::string>{"other-model", "tiny-model"}));
    EXPECT_TRUE(std::filesystem::exists(archive));  // the archive is the caller's
}

TEST_F(ModelArchiveTest, RefusesArchivesWithoutTheModelOrTooLargeAndKeepsTheEarlierCopy) {
    std::filesystem::create_directories(models / "tiny-model");
    std::ofstream(models / "tiny-model" / "weights.bin") << "kept";
    struct Case {
        const char* why;
        std::map<std::string, std::string> entries;
        std::uint64_t maximum;
        std::int64_t code;
    };
    const Case cases[] = {
        {"another top folder", {{"Tiny-Model/weights.bin", "x"}}, ModelArchive::maximumUnpackedSize, -1100},
        {"a file named like the model", {{"tiny-model", "x"}}, ModelArchive::maximumUnpackedSize, -1100},
        {"over the size limit", {{"tiny-model/weights.bin", std::string(2000, 'w')}}, 1000, -1103},
    };
    for (const auto& testCase : cases) {
        writeArchive(archive, testCase.entries);
        EXPECT_EQ(errorCode([&] { ModelArchive::install(fileSystem, archive, models, model, testCase.maximum); }),
                  testCase.code)
            << testCase.why;
        EXPECT_EQ(read(models / "tiny-model" / "weights.bin"), "kept") << testCase.why;
        EXPECT_EQ(modelFolderNames(), (std::vector<std::string>{"other-model", "tiny-model"})) << testCase.why;
    }
    std::ofstream(archive, std::ios::trunc) << "not a zip archive";
    EXPECT_NE(errorCode([&] { ModelArchive::install(fileSystem, archive, models, model); }), 0);
    EXPECT_EQ(modelFolderNames(), (std::vector<std::string>{"other-model", "tiny-model"}));
    // A model text that is no folder name never reaches the disk.
    EXPECT_ANY_THROW(ModelArchive::install(fileSystem, archive, models, Models::LocalModel::fromRawValue("..")));
}

TEST_F(ModelArchiveTest, AnArchiveDownloadedOverHTTPSIsInstalled) {
    auto root = directory.path() / "www";
    std::filesystem::create_directories(root);
    writeArchive(root / "tiny.zip", {{"tiny-model/weights.bin", "weights"}});
    Net::testing::NghttpdPeer peer(root, directory.path());
    auto request = ModelArchive::request(*URL::fromString(peer.url("/tiny.zip")));
    request.trustedCertificatesFile = peer.certificate();

    std::promise<std::vector<std::string>> installed;
    Net::TaskCallbacks callbacks;
    callbacks.didFinishDownloading = [&](const std::filesystem::path& path) {
        installed.set_value(ModelArchive::install(fileSystem, path, models, model));
    };
    auto engine = Net::HTTPEngine::make();
    auto id = engine->makeTask(request, {directory.path() / "tmp"}, makeSerialQueue("tests.model-archive"), callbacks);
    engine->resume(id);
    EXPECT_EQ(installed.get_future().get(), std::vector<std::string>{"weights.bin"});
    EXPECT_EQ(read(models / "tiny-model" / "weights.bin"), "weights");
}

TEST(ModelArchiveRequest, IsHTTPSOnly) {
    auto request = ModelArchive::request(*URL::fromString("https://models.example.test/tiny.zip"));
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.followRedirects);
    for (auto text : {"http://models.example.test/tiny.zip", "file:///tmp/tiny.zip"}) {
        EXPECT_EQ(errorCode([&] { ModelArchive::request(*URL::fromString(text)); }), -1002) << text;
    }
}

}  // namespace
}  // namespace quoril::HTTPClient
