// Model records' server forms: the first byte picks the record family, the rest is the server's JSON. A
// reader throws only its record's own errors (the structural errors, the coder's for the log entries' kinds,
// the identifier's for an identifier text), and an accepted record writes its server form and reads back
// equal.
#include "FuzzSupport.hpp"
#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/Account.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Models/Accounts/RemoteNews.hpp"
#include "Models/Attachments/AttachmentFile.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/IncomingActivities/AccountActivity.hpp"
#include "Models/IncomingActivities/Activity.hpp"
#include "Models/IncomingActivities/DeviceActivity.hpp"
#include "Models/IncomingActivities/TimelineActivity.hpp"
#include "Models/Spaces/RemoteItem.hpp"
#include "Models/Spaces/RemoteItemWithAttachments.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/RemoteTimelineLink.hpp"
#include "Models/Spaces/Timeline.hpp"

using namespace quoril;
using namespace quoril::Models;

namespace {

// Reads a record, writes its server form and reads that back: the two records are equal, and writing the
// second gives the same JSON.
template <typename Record>
void roundTrip(const JSON& json) {
    Record record = Record::fromWire(json);
    JSON written = record.json();
    Record again = Record::fromWire(written);
    FUZZ_REQUIRE(again == record);
    FUZZ_REQUIRE(again.json() == written);
}

// A record without a server-form writer: only its errors are checked.
template <typename Record>
void readOnly(const JSON& json) {
    (void)Record::fromWire(json);
}

using Reader = void (*)(const JSON&);
constexpr Reader readers[] = {
    roundTrip<RemoteAccount>,
    roundTrip<RemoteDevice>,
    roundTrip<RemoteEmail>,
    roundTrip<RemoteKeyPair>,
    roundTrip<RemoteCurrentAccount>,
    readOnly<RemoteNews>,
    roundTrip<RemoteAttachmentFile>,
    roundTrip<RemoteAttachment>,
    roundTrip<RemoteDimensions>,
    roundTrip<RemoteItem>,
    roundTrip<RemoteItemWithAttachments>,
    roundTrip<RemoteSpace>,
    roundTrip<RemoteTimeline>,
    roundTrip<RemoteTimelineLink::Challenge>,
    roundTrip<RemoteTimelineLink>,
    roundTrip<Activity>,
    roundTrip<AccountActivity>,
    roundTrip<DeviceActivity>,
    roundTrip<TimelineActivity>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Reader reader = readers[data[0] % std::size(readers)];
    JSON json;
    try {
        json = JSON::decode(fuzz::text(data + 1, size - 1));
    } catch (const JSON::Error&) {
        return 0;
    }
    try {
        reader(json);
    } catch (const RemoteCodingError&) {
    } catch (const OutgoingActivityError&) {
    } catch (const DecodingError&) {
        // The log entries' kinds read their members with the coder.
    } catch (const Identifier::Error&) {
    }
    return 0;
}
