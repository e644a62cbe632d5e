#include "LinkMetadata/LinkMetadata.hpp"

namespace quoril::LinkMetadata {

LinkMetadataError::LinkMetadataError(Case errorCase)
    : CaseError("LinkMetadata.LinkMetadataError", errorCase, "fetcherUnavailable") {}

Task<LinkMetadata> LinkMetadata::startFetchingMetadata(URL url) {
    (void)url;
    throw LinkMetadataError(LinkMetadataError::Case::fetcherUnavailable);
    co_return LinkMetadata{};
}

}  // namespace quoril::LinkMetadata
