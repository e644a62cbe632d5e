#include "Models/Spaces/Timeline.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

RemoteTimeline RemoteTimeline::fromWire(const JSON& json) {
    WireReader reader(json, "Timeline");
    const std::string& idText = reader.text("id");
    std::int64_t activityOffset = reader.int64("activity_offset");
    const JSON& spaceObject = reader.object("space");
    std::optional<Date> deletedAt = reader.optionalDate("deleted_at");
    std::optional<Identifier> ownerID = reader.optionalIdentifier("owner_id");
    Identifier id = Identifier::fromBase64URLEncoded(idText);
    RemoteSpace space = RemoteSpace::fromWire(spaceObject);
    return RemoteTimeline{std::move(id), activityOffset, std::move(space), std::move(ownerID), deletedAt};
}

JSON RemoteTimeline::json() const {
    WireWriter writer;
    writer.put("id", id).put("activity_offset", activityOffset).put("space", space.json());
    writer.putIfPresent("deleted_at", deletedAt).putIfPresent("owner_id", ownerID);
    return std::move(writer).json();
}

RemoteTimeline RemoteTimeline::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    std::int64_t activityOffset = reader.decode<std::int64_t>("activity_offset");
    RemoteSpace space = reader.decode<RemoteSpace>("space");
    std::optional<Identifier> ownerID = reader.decodeIfPresent<Identifier>("owner_id");
    std::optional<Date> deletedAt = reader.decodeIfPresent<Date>("deleted_at");
    return RemoteTimeline{std::move(id), activityOffset, std::move(space), std::move(ownerID), deletedAt};
}

JSON RemoteTimeline::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("activity_offset", activityOffset).put("space", space.toJSON());
    writer.putIfPresent("owner_id", ownerID).putIfPresent("deleted_at", deletedAt);
    return std::move(writer).json();
}

Timeline Timeline::fromRemote(const RemoteTimeline& remote, bool isLocalOnly, bool isJoined, bool isAccountTimeline) {
    return Timeline{remote.id,   remote.space.id, remote.ownerID,   remote.activityOffset,
                    isLocalOnly, isJoined,        isAccountTimeline};
}

}  // namespace quoril::Models
