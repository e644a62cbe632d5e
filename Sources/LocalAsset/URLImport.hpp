#pragma once

#include "FileSystem/FileSystem.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/URL.hpp"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace quoril {

// What a list of URLs became: the assets, in the order of their URLs, and each URL that failed with its error.
struct URLImportResult {
    std::vector<LocalAsset> assets;
    std::vector<std::pair<URL, std::exception_ptr>> failures;
};

// Copies the file into a new attachment directory of the container and describes it as the file of a new
// item. Throws LocalAssetError: triedToImportDirectory (nothing made), or couldNotImportURL with the cause
// (the new directory removed again). Blocks the calling thread.
LocalAsset::File importSync(const URL& url, const FileSystem& fileSystem);

// A web link (or any URL that names no file) becomes a link; a saved web link (".webloc", in any case) the
// link it holds; any other file a copy as above. Never throws. Blocks the calling thread.
URLImportResult importSync(const std::vector<URL>& urls, const FileSystem& fileSystem);
// The same, one URL after the other on the queue given (so that it orders its caller's imports), or on a new
// serial queue of the blocking pool.
Task<URLImportResult> importAsync(std::vector<URL> urls, FileSystem fileSystem,
                                  std::shared_ptr<Executor> queue = nullptr);

// The link held by a saved web link: the string under "URL" of its property list. Throws the read's or the
// parse's error, or Cocoa error 259 when the list holds no such link or the file is larger than 1 MiB.
URL weblocTargetURL(const URL& url);

}  // namespace quoril
