#include "LocalAsset/URLImport.hpp"

#include "LocalAsset/FileMetadata.hpp"
#include "LocalAsset/LocalAssetError.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quoril {
namespace {

using testing::TemporaryDirectory;
using Bytes = std::vector<std::uint8_t>;

void write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void write(const std::filesystem::path& path, std::string_view text) {
    write(path, Bytes(text.begin(), text.end()));
}

Bytes png(std::uint8_t width, std::uint8_t height) {
    return {0x89, 'P', 'N', 'G', '\r',  '\n', 0x1A, '\n', 0,      0, 0, 13, 'I', 'H', 'D',
            'R',  0,   0,   0,   width, 0,    0,    0,    height, 8, 2, 0,  0,   0};
}

// A WebP file whose first chunk has the name and begins with the bytes.
Bytes webp(std::string_view chunk, const Bytes& start) {
    Bytes bytes(20 + start.size(), 0);
    const std::string_view riff("RIFF\0\0\0\0WEBP", 12);
    std::copy(riff.begin(), riff.end(), bytes.begin());
    std::copy(chunk.begin(), chunk.end(), bytes.begin() + 12);
    bytes[16] = static_cast<std::uint8_t>(start.size());
    std::copy(start.begin(), start.end(), bytes.begin() + 20);
    return bytes;
}

// An ISO media box: its size, its type, its payload.
Bytes box(std::string_view type, const Bytes& payload) {
    const auto size = static_cast<std::uint32_t>(8 + payload.size());
    Bytes bytes(size, 0);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    std::copy(type.begin(), type.end(), bytes.begin() + 4);
    std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
    return bytes;
}

void putFixed(Bytes& bytes, std::size_t at, double value) {
    const auto raw = static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 65536));
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(raw >> (24 - 8 * i));
}

// A version 0 track with the picture's sides and the matrix's a, b, c and d.
Bytes track(double width, double height, double a, double b, double c, double d) {
    Bytes header(84, 0);
    putFixed(header, 40, a);
    putFixed(header, 44, b);
    putFixed(header, 52, c);
    putFixed(header, 56, d);
    putFixed(header, 76, width);
    putFixed(header, 80, height);
    return box("trak", box("tkhd", header));
}

// A movie: its media first (with a 64-bit size), then its tracks.
Bytes movie(const std::vector<Bytes>& tracks) {
    Bytes bytes = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 0});
    const Bytes media{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 20, 1, 2, 3, 4};
    bytes.insert(bytes.end(), media.begin(), media.end());
    Bytes inside;
    for (const auto& each : tracks) inside.insert(inside.end(), each.begin(), each.end());
    const auto moov = box("moov", inside);
    bytes.insert(bytes.end(), moov.begin(), moov.end());
    return bytes;
}

// A BMP file with an information header of the sides given.
Bytes bmp(std::int32_t width, std::int32_t height) {
    Bytes bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0};
    for (const auto side : {width, height}) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(side >> shift));
    }
    return bytes;
}

// A JPEG's metadata segment with the orientation, then its frame header: 40 wide, 30 high as stored.
Bytes jpeg(std::uint8_t orientation) {
    return {0xFF, 0xD8,
            // APP1: "Exif", a little-endian TIFF header, one directory with one entry
            0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0,
            0, orientation, 0, 0, 0, 0, 0, 0, 0,
            // SOF0: precision, height, width, three components
            0xFF, 0xC0, 0, 17, 8, 0, 30, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9};
}

std::string webloc(std::string_view inner) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTD/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
           std::string(inner) + "</dict></plist>";
}

URL fileURL(const std::filesystem::path& path) {
    return URL::fileURLWithPath(path.string(), false);
}

std::string describe(const LocalAsset& asset) {
    if (const auto* file = asset.as<LocalAsset::File>()) {
        return "file " + file->fileName + " ." + file->fileExtension + " " + file->kind.identifier();
    }
    if (const auto* link = asset.as<LocalAsset::URL>()) {
        const bool bare = !link->title && !link->description && !link->parentID;
        return std::string("link ") + link->url.absoluteString() + (bare ? "" : " with extras");
    }
    return "other";
}

std::string caseOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& caught) {
        return caught.caseName();
    } catch (...) {
        return "?";
    }
}

class URLImport : public ::testing::Test {
public:
    std::filesystem::path source(std::string_view name) { return sources / name; }
    // The attachment directories left in the container.
    std::size_t attachmentDirectories() {
        std::size_t count = 0;
        const auto items = fileSystem.directoryURL("velmora/items").path();
        if (!std::filesystem::exists(items)) return 0;
        for (const auto& item : std::filesystem::directory_iterator(items))
            count += std::distance(std::filesystem::directory_iterator(item), {});
        return count;
    }

    TemporaryDirectory directory;
    std::filesystem::path sources = [this] {
        auto made = directory.path() / "dropped";
        std::filesystem::create_directories(made);
        return made;
    }();
    FileSystem fileSystem{directory.path() / "container"};
};

TEST_F(URLImport, AListBecomesLinksAndCopiesInItsOrderWithEachFailureBesideThem) {
    write(source("notes.txt"), "milk, eggs");
    write(source("Saved.WEBLOC"), webloc("<key>URL</key><string>https://example.org/page</string>"));
    write(source("plain.webloc"), "not a property list");
    write(source("numbered.webloc"), webloc("<key>URL</key><integer>7</integer>"));
    write(source("README"), "read me");
    write(source("Photo.JPG"), jpeg(6));
    std::filesystem::create_directories(source("folder"));

    const std::vector<URL> urls{
        fileURL(source("notes.txt")),
        fileURL(source("Saved.WEBLOC")),
        fileURL(source("plain.webloc")),
        fileURL(source("folder")),
        fileURL(source("numbered.webloc")),
        fileURL(source("gone.pdf")),
        fileURL(source("README")),
        fileURL(source("Photo.JPG")),
        *URL::fromString("https://example.com/a?b"),
        *URL::fromString("mailto:a@b.c"),
    };
    auto importing = importAsync(urls, fileSystem);
    const auto result = MainLoop::runUntilComplete(std::move(importing));

    std::vector<std::string> assets;
    for (const auto& asset : result.assets) assets.push_back(describe(asset));
    EXPECT_EQ(assets, (std::vector<std::string>{
                          "file notes.txt .txt public.plain-text",
                          "link https://example.org/page",
                          "file plain.webloc . public.data",
                          "file numbered.webloc . public.data",
                          "file README . public.data",
                          "file Photo.JPG .jpeg public.jpeg",
                          "link https://example.com/a?b",
                          "link mailto:a@b.c",
                      }));
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].first, urls[3]);
    EXPECT_EQ(caseOf(result.failures[0].second), "triedToImportDirectory");
    EXPECT_EQ(result.failures[1].first, urls[5]);
    EXPECT_EQ(caseOf(result.failures[1].second), "couldNotImportURL");

    // Each copy is the original's bytes in the directory of its own identifiers; the failed copy left none.
    EXPECT_EQ(attachmentDirectories(), 5u);
    for (const auto& asset : result.assets) {
        const auto* file = asset.as<LocalAsset::File>();
        if (!file) continue;
        EXPECT_EQ(file->relativePath, "velmora/items/" + file->itemID.base64URLEncodedString() + "/" +
                                          file->id.base64URLEncodedString() + "/" + file->fileName);
        const auto copy = fileSystem.fileURL(file->relativePath).path();
        EXPECT_EQ(testing::fileContents(copy), testing::fileContents(source(file->fileName)));
        EXPECT_EQ(file->fileSize, static_cast<std::int64_t>(std::filesystem::file_size(copy)));
        EXPECT_NE(file->id, file->itemID);
    }
    // The photo is stored 40 wide and 30 high, turned a quarter: it shows 30 wide.
    const auto* photo = result.assets[5].as<LocalAsset::File>();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->metadata, LocalAssetFileMetadata(LocalAssetFileMetadata::Image{ImageMetadata{{30, 40}, {}}}));
}

TEST_F(URLImport, TheSameNameTwiceLandsInTwoPlacesAndNothingGivesNothing) {
    write(source("a.txt"), "one");
    const auto result = importSync({fileURL(source("a.txt")), fileURL(source("a.txt"))}, fileSystem);
    ASSERT_EQ(result.assets.size(), 2u);
    EXPECT_NE(result.assets[0].as<LocalAsset::File>()->relativePath,
              result.assets[1].as<LocalAsset::File>()->relativePath);
    EXPECT_EQ(attachmentDirectories(), 2u);

    // A large file named as a saved link is not read as one: it is copied as the file it is.
    for (const std::size_t padding : {std::size_t{16}, std::size_t{2} << 20}) {
        write(source("padded.webloc"), webloc("<key>URL</key><string>https://example.org/</string>") + "<!--" +
                                           std::string(padding, ' ') + "-->");
        const auto padded = importSync(std::vector<URL>{fileURL(source("padded.webloc"))}, fileSystem);
        ASSERT_EQ(padded.assets.size(), 1u);
        // A large file named as a saved link is not read as one: it is copied as the file it is.
        EXPECT_EQ(padded.assets.front().isURL(), padding < (1 << 20)) << padding;
    }

    const auto none = importSync(std::vector<URL>{}, fileSystem);
    EXPECT_TRUE(none.assets.empty());
    EXPECT_TRUE(none.failures.empty());

    try {
        importSync(fileURL(sources), fileSystem);
        ADD_FAILURE() << "a directory was imported";
    } catch (const LocalAssetError& error) {
        EXPECT_EQ(error.errorCase(), LocalAssetError::Case::triedToImportDirectory);
    }
}

TEST_F(URLImport, APictureIsMeasuredFromItsHeaderAndAVideoFromItsTracks) {
    const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 5, 0, 4, 0, 0, 0, 0};
    const auto upright = jpeg(1);
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<Size> size;
    };
    for (const Case& c : {
             Case{"png", png(3, 2), Size{3, 2}},
             Case{"png without width", png(0, 2), std::nullopt},
             Case{"gif", gif, Size{5, 4}},
             Case{"jpeg upright", jpeg(1), Size{40, 30}},
             Case{"jpeg mirrored and turned", jpeg(5), Size{30, 40}},
             Case{"jpeg cut short", Bytes(upright.begin(), upright.begin() + 40), std::nullopt},
             Case{"webp, extended", webp("VP8X", {0, 0, 0, 0, 0x1F, 0x03, 0, 0xC7, 0x01, 0}), Size{800, 456}},
             Case{"webp, lossy", webp("VP8 ", {0, 0, 0, 0x9D, 0x01, 0x2A, 0x20, 0x03, 0xC8, 0x01}), Size{800, 456}},
             Case{"webp, lossless", webp("VP8L", {0x2F, 0x1F, 0xC3, 0x71, 0x00, 0, 0, 0, 0, 0}), Size{800, 456}},
             Case{"webp, another chunk", webp("ALPH", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::nullopt},
             Case{"bmp, stored top down", bmp(12, -7), Size{12, 7}},
             Case{"text", Bytes{'h', 'i'}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        write(source("picture"), c.bytes);
        EXPECT_EQ(imageSize(FileURL::file(source("picture"))), c.size);
    }
    const auto sound = track(0, 0, 1, 0, 0, 1);
    const auto cut = movie({track(640, 360, 1, 0, 0, 1)});
    struct Movie {
        const char* name;
        Bytes bytes;
        std::optional<Size> size;
    };
    for (const Movie& m : {
             Movie{"upright, after a sound track", movie({sound, track(640, 360, 1, 0, 0, 1)}), Size{640, 360}},
             Movie{"turned a quarter: as stored", movie({track(1920, 1080, 0, 1, -1, 0)}), Size{1920, 1080}},
             Movie{"scaled by its matrix", movie({track(100, 50, 2, 0, 0, 2)}), Size{200, 100}},
             Movie{"sound only", movie({sound}), std::nullopt},
             Movie{"cut short", Bytes(cut.begin(), cut.end() - 10), std::nullopt},
             Movie{"no movie", png(3, 2), std::nullopt},
         }) {
        SCOPED_TRACE(m.name);
        write(source("movie"), m.bytes);
        EXPECT_EQ(videoSize(FileURL::file(source("movie"))), m.size);
    }
    write(source("movie"), movie({track(640, 360, 1, 0, 0, 1)}));
    EXPECT_EQ(fileMetadata(FileURL::file(source("movie")), UTTypeExtensions::UTType::mpeg4Movie()),
              LocalAssetFileMetadata(LocalAssetFileMetadata::Video{VideoMetadata{{640, 360}}}));

    // Only pictures and videos are measured.
    write(source("picture"), png(3, 2));
    EXPECT_EQ(fileMetadata(FileURL::file(source("picture")), UTTypeExtensions::UTType::pdf()),
              LocalAssetFileMetadata(LocalAssetFileMetadata::None{}));
}

}  // namespace
}  // namespace quoril
