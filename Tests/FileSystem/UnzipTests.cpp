#include "FileSystem/FileSystem.hpp"

#include "FileSystem/FileTestSupport.hpp"
#include "FileSystem/UnzipError.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

namespace quoril {
namespace {

using testing::isSecured;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;
namespace fs = std::filesystem;

// The archives were made with Python's zipfile (Data/make_archives.py).
FileURL archive(const std::string& name) {
    return FileURL::file(fs::path(QUORIL_TEST_DATA) / name);
}

class Unzip : public ::testing::Test {
protected:
    Unzip() { Logger::setDebugLogging(true); }
    ~Unzip() override { Logger::setDebugLogging(false); }

    fs::path at(const std::string& relative) const { return root.path() / relative; }
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const auto& record : capture.records()) {
            if (record.category == "filesystem") result.push_back(record.message);
        }
        return result;
    }
    bool logged(const std::string& message) const {
        auto all = messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    TemporaryDirectory root;
    FileSystem fileSystem{root.path() / "container"};
    LogCapture capture;
};

TEST_F(Unzip, MacOSMetadataIsLeftOut) {
    FileURL destination = FileURL::directory(at("out"));
    fileSystem.unzipItem(archive("macos.zip"), destination);
    EXPECT_EQ(readFile(at("out/a.txt")), "alpha");
    EXPECT_EQ(readFile(at("out/dir/b.txt")), "beta");
    EXPECT_EQ(readFile(at("out/c")), "gamma");
    EXPECT_FALSE(fs::exists(at("out/__MACOSX")));
    EXPECT_FALSE(fs::exists(at("out/dir/._b.txt")));
    EXPECT_FALSE(fs::exists(at("out/._c")));
    for (auto path : {"out/a.txt", "out/dir/b.txt", "out/c"}) EXPECT_TRUE(isSecured(at(path))) << path;

    const std::string src = archive("macos.zip").path().string();
    const std::string dst = at("out").string();
    EXPECT_TRUE(logged("unzip start: src=" + src + " dst=" + dst));
    EXPECT_TRUE(logged("unzip skip metadata file: path=__MACOSX/._a.txt"));
    EXPECT_TRUE(logged("unzip finish: src=" + src + " dst=" + dst + " extracted=4 skipped=4"));
    EXPECT_TRUE(logged("unzip set encryption/backup flags: dst=" + dst + " fileCount=3"));
}

TEST_F(Unzip, EntriesOutsideTheDestinationAreSkipped) {
    // "out2" beside "out": a name prefix, not a parent, so "../out2/evil" stays out of it.
    fs::create_directories(at("out2"));
    fileSystem.unzipItem(archive("traversal.zip"), FileURL::directory(at("out")));
    EXPECT_FALSE(fs::exists(at("x")));
    EXPECT_FALSE(fs::exists(at("out2/evil")));
    EXPECT_EQ(readFile(at("out/a/b")), "inside");
    EXPECT_EQ(readFile(at("out/abs/y")), "absolute");
    EXPECT_EQ(readFile(at("out/ok.txt")), "ok");
    EXPECT_TRUE(logged("unzip skip entry outside destination: path=../x"));
    EXPECT_TRUE(logged("unzip skip entry outside destination: path=a/../../x"));
    EXPECT_TRUE(logged("unzip skip entry outside destination: path=../out2/evil"));
    auto all = messages();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& m) {
        return m.starts_with("unzip finish:") && m.ends_with(" extracted=3 skipped=0");
    }));
}

TEST_F(Unzip, SymbolicLinkEntriesAreRefused) {
    try {
        fileSystem.unzipItem(archive("symlink.zip"), FileURL::directory(at("out")));
        ADD_FAILURE() << "unpacked a link";
    } catch (const UnzipError& error) {
        EXPECT_EQ(error.errorCase(), UnzipErrorCode::symbolicLinkEntry);
    }
    EXPECT_EQ(readFile(at("out/first.txt")), "first");
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("out/link"))));
    EXPECT_FALSE(fs::exists(at("out/after.txt")));
}

TEST_F(Unzip, ExistingItemsAndLinksAreNeverWrittenThrough) {
    writeFile(at("target.txt"), "precious");
    fs::create_directories(at("out"));
    fs::create_symlink(at("target.txt"), at("out/a.txt"));
    EXPECT_THROW(fileSystem.unzipItem(archive("macos.zip"), FileURL::directory(at("out"))), Error);
    EXPECT_EQ(readFile(at("target.txt")), "precious");
}

TEST_F(Unzip, LinksInsideTheDestinationAreNeverFollowed) {
    fs::create_directories(at("elsewhere"));
    fs::create_directories(at("out"));
    fs::create_directory_symlink(at("elsewhere"), at("out/dir"));
    try {
        fileSystem.unzipItem(archive("macos.zip"), FileURL::directory(at("out")));
        ADD_FAILURE() << "unpacked through a link";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), std::string(POSIXError::domain));
    }
    EXPECT_EQ(readFile(at("out/a.txt")), "alpha");
    EXPECT_TRUE(fs::is_empty(at("elsewhere")));

    // The destination itself is the caller's path and may be reached through a link.
    fs::create_directories(at("real"));
    fs::create_directory_symlink(at("real"), at("via"));
    fileSystem.unzipItem(archive("macos.zip"), FileURL::directory(at("via")));
    EXPECT_EQ(readFile(at("real/dir/b.txt")), "beta");
}

TEST_F(Unzip, DamagedEntryStopsWithEarlierEntriesKept) {
    try {
        fileSystem.unzipItem(archive("corrupt.zip"), FileURL::directory(at("out")));
        ADD_FAILURE() << "accepted a damaged entry";
    } catch (const UnzipError& error) {
        EXPECT_EQ(error.errorCase(), UnzipErrorCode::cannotReadEntry);
    }
    EXPECT_EQ(readFile(at("out/good.txt")), "good");
    EXPECT_FALSE(fs::exists(at("out/bad.txt")));
    auto all = messages();
    EXPECT_FALSE(
        std::any_of(all.begin(), all.end(), [](const std::string& m) { return m.starts_with("unzip finish:"); }));
}

TEST_F(Unzip, EmptyArchiveStillMarksWhatIsThere) {
    writeFile(at("out/earlier/model.bin"), "weights");
    writeFile(at("out/.hidden"), "h");
    fs::permissions(at("out/earlier/model.bin"), fs::perms::owner_all | fs::perms::others_read);
    fileSystem.unzipItem(archive("empty.zip"), FileURL::directory(at("out")));
    EXPECT_TRUE(isSecured(at("out/earlier/model.bin")));
    EXPECT_TRUE(isSecured(at("out/.hidden")));
    const std::string dst = at("out").string();
    auto all = messages();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& m) {
        return m.starts_with("unzip finish:") && m.ends_with(" extracted=0 skipped=0");
    }));
    EXPECT_TRUE(logged("unzip set encryption/backup flags: dst=" + dst + " fileCount=2"));
}

TEST_F(Unzip, FileDestinationMarksOnlyItself) {
    fileSystem.unzipItem(archive("macos.zip"), FileURL::file(at("out")));
    EXPECT_TRUE(isSecured(at("out")));
    EXPECT_TRUE(logged("unzip set encryption/backup flags: dst=" + at("out").string()));
}

TEST_F(Unzip, MissingOrUnreadableArchiveFails) {
    try {
        fileSystem.unzipItem(FileURL::file(at("missing.zip")), FileURL::directory(at("out")));
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), CocoaError::domain);
        EXPECT_EQ(error.code(), 260);
        EXPECT_EQ(error.userInfo().at("NSFilePath"), at("missing.zip").string());
    }
    writeFile(at("notes.zip"), "not an archive");
    try {
        fileSystem.unzipItem(FileURL::file(at("notes.zip")), FileURL::directory(at("out")));
        ADD_FAILURE();
    } catch (const UnzipError& error) {
        EXPECT_EQ(error.errorCase(), UnzipErrorCode::cannotOpenArchive);
    }
    EXPECT_FALSE(fs::exists(at("out")));
}

}  // namespace
}  // namespace quoril
