#include "Models/Spaces/RemoteItemWithAttachments.hpp"

#include "Models/Spaces/RemoteItemWire.hpp"

#include <algorithm>

namespace quoril::Models {

RemoteItemWithAttachments RemoteItemWithAttachments::fromWire(const JSON& json) {
    RemoteItemWire::Reader reader(json, "RemoteItemWithAttachments");
    std::vector<RemoteAttachment> attachments;
    const JSON::Array* elements = json.arrayValue("attachments");
    if (elements &&
        std::all_of(elements->begin(), elements->end(), [](const JSON& element) { return element.isObject(); })) {
        attachments.reserve(elements->size());
        for (const JSON& element : *elements) attachments.push_back(RemoteAttachment::fromWire(element));
    }
    RemoteItem item = reader.finish();
    return RemoteItemWithAttachments{std::move(item.id),
                                     std::move(item.createdByDeviceID),
                                     std::move(item.createdByAccountID),
                                     item.generation,
                                     std::move(attachments),
                                     std::move(item.encryptedMetadata),
                                     item.insertedAt,
                                     item.deletedAt};
}

JSON RemoteItemWithAttachments::json() const {
    WireWriter writer = RemoteItemWire::fields(
        RemoteItem{id, createdByDeviceID, createdByAccountID, encryptedMetadata, generation, insertedAt, deletedAt});
    if (!attachments.empty()) {
        JSON::Array elements;
        elements.reserve(attachments.size());
        for (const RemoteAttachment& attachment : attachments) elements.push_back(attachment.json());
        writer.put("attachments", JSON::array(std::move(elements)));
    }
    return std::move(writer).json();
}

std::size_t RemoteItemWithAttachments::hash() const noexcept {
    return hashFields(id, createdByDeviceID, createdByAccountID, generation, attachments, encryptedMetadata, insertedAt,
                      deletedAt);
}

}  // namespace quoril::Models
