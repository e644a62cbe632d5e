#pragma once

#include "JSON/JSON.hpp"
#include "Models/Spaces/RemoteItem.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <string>
#include <string_view>

// What the two server forms of an item share, so that the form with attachments reads and writes the item's
// own members exactly as the plain form does.
namespace quoril::Models::RemoteItemWire {

// Reads "id", "created_by_device_id", "generation" and "inserted_at" on construction (the form's
// structural error); finish() reads the optional members and checks the identifiers. The form with
// attachments reads them in between.
class Reader {
public:
    Reader(const JSON& json, std::string_view type);
    RemoteItem finish() const;

private:
    WireReader reader_;
    const std::string& idText_;
    const std::string& createdByDeviceIDText_;
    std::int64_t generation_;
    Date insertedAt_;
};

// The item's members; absent ones are left out.
WireWriter fields(const RemoteItem& item);

}  // namespace quoril::Models::RemoteItemWire
