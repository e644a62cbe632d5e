#pragma once

#include "FileSystem/FileURL.hpp"
#include "LocalAsset/LocalAssetFileMetadata.hpp"
#include "Platform/Foundation/URL.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <optional>

namespace quoril {

// The displayed pixel size of a PNG, GIF, JPEG, WebP or BMP file (a JPEG's EXIF orientation of 5 to 8 swaps width and
// height); none for another format, an unreadable file or a zero side.
std::optional<Size> imageSize(const FileURL& url);

// The size of an MP4 or QuickTime movie's picture: of its first track that has one, turned by the track's
// matrix unless that makes a side negative (a quarter or half turn), in which case as stored; none when no
// track has a picture or the file is no such movie.
std::optional<Size> videoSize(const FileURL& url);

// What is known of a stored file's picture: the size of an image (or live photo) file, or of a video's
// picture, when it can be measured; else nothing.
LocalAssetFileMetadata fileMetadata(const FileURL& url, const UTTypeExtensions::UTType& kind);

// Whether a file URL names a directory: false when its status cannot be read; none for a URL that names no
// local file.
std::optional<bool> isDirectory(const URL& url);

}  // namespace quoril
