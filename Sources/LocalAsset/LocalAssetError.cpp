#include "LocalAsset/LocalAssetError.hpp"

#include <array>
#include <string>

namespace quoril {

namespace {

constexpr std::array<const char*, 20> caseNames{
    "couldNotCreateItemDirectory",
    "couldNotLoadItemProviderInPlace",
    "coordinatedCopyError",
    "couldNotExportVideo",
    "couldNotExportImage",
    "couldNotSaveImage",
    "couldNotSaveText",
    "couldNotImportURL",
    "couldNotGetFileSize",
    "unsupportedType",
    "couldNotLoadItemProviderInPlaceWithUnknownError",
    "couldNotCastSecureCodingToUIImage",
    "couldNotCastSecureCodingToText",
    "couldNotConvertFromCameraCapture",
    "couldNotCreateExportSession",
    "couldNotExportVideoWithUnknownError",
    "couldNotExportImageWithUnknownError",
    "couldNotSerializeUIImage",
    "triedToImportDirectory",
    "deinitialized",
};

}  // namespace

LocalAssetError::LocalAssetError(Case errorCase, std::exception_ptr underlying)
    : CaseError("LocalAssetError", errorCase, caseNames.at(static_cast<std::size_t>(errorCase)), {},
                std::move(underlying)) {}

}  // namespace quoril
