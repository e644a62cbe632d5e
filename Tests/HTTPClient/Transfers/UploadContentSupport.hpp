#pragma once

#include "HTTPClient/Transfers/UploadEncoder.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"

#include <optional>

namespace quoril::HTTPClient::testing {

// The changes of one upload: device ZGV2 (or the one given) adds item aXRlbQ to space c3BhY2U on timeline dGw,
// with attachment YXR0 (or the one given) and, when given, its file record.
inline UploadEncoder::Content uploadContent(std::optional<Models::RemoteAttachmentFile> file = std::nullopt,
                                            Identifier deviceID = Identifier::fromBase64URLEncoded("ZGV2"),
                                            Identifier attachmentID = Identifier::fromBase64URLEncoded("YXR0")) {
    using Models::Testing::dateAt;
    using Models::Testing::identifier;
    Models::RemoteSpace space{
        identifier("c3BhY2U"), std::nullopt, 1,           "Trips", "blue", std::nullopt, std::nullopt,
        std::nullopt,          std::nullopt, std::nullopt};
    Models::RemotePublicKey publicKey{identifier("cHVi"), space.id, Data(32, 3), 0};
    Models::RemoteItem item{identifier("aXRlbQ"), deviceID, std::nullopt, Data{1, 2}, 1, dateAt(7), std::nullopt};
    Models::RemoteAttachment attachment{
        attachmentID, item.id,         deviceID,  std::nullopt, std::nullopt, 1, Data{5, 5}, JSON::dictionary(),
        Data{6, 6},   std::move(file), dateAt(8), dateAt(9),    std::nullopt, {}};
    return {deviceID,     {identifier("dGw"), 0, space, std::nullopt, std::nullopt},
            std::nullopt, space,
            publicKey,    {identifier("cHJpdg"), publicKey.id, Data(80, 4)},
            item,         JSON::dictionary(),
            Data(80, 5),  attachment};
}

}  // namespace quoril::HTTPClient::testing
