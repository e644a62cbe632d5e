#pragma once

#include "Platform/Error/Error.hpp"

#include <exception>

namespace quoril {

// The error of every local-asset importer. The first nine cases carry the error that caused them.
struct LocalAssetErrorTraits {
    enum class Case {
        couldNotCreateItemDirectory,
        couldNotLoadItemProviderInPlace,
        coordinatedCopyError,
        couldNotExportVideo,
        couldNotExportImage,
        couldNotSaveImage,
        couldNotSaveText,
        couldNotImportURL,
        couldNotGetFileSize,
        unsupportedType,
        couldNotLoadItemProviderInPlaceWithUnknownError,
        couldNotCastSecureCodingToUIImage,
        couldNotCastSecureCodingToText,
        couldNotConvertFromCameraCapture,
        couldNotCreateExportSession,
        couldNotExportVideoWithUnknownError,
        couldNotExportImageWithUnknownError,
        couldNotSerializeUIImage,
        triedToImportDirectory,
        deinitialized,
    };
};

class LocalAssetError : public CaseError<LocalAssetErrorTraits::Case> {
public:
    using Case = LocalAssetErrorTraits::Case;
    // underlying: the cause, for the cases that carry one.
    explicit LocalAssetError(Case errorCase, std::exception_ptr underlying = nullptr);
};

}  // namespace quoril
