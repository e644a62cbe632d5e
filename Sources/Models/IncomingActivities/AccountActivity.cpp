#include "Models/IncomingActivities/AccountActivity.hpp"

#include "Models/Coding/ModelErrors.hpp"

namespace quoril::Models {
namespace {

ActivityTypes& accountTypes() {
    static ActivityTypes types(AccountActivity::Type::wireTypes);
    return types;
}

}  // namespace

AccountActivity AccountActivity::fromWire(const JSON& json) {
    JSONReader reader(json);
    std::string typeText = reader.decode<std::string>("type");
    Identifier id = reader.decode<Identifier>("id");
    std::int64_t offset = reader.decode<std::int64_t>("offset");
    Identifier accountID = reader.decode<Identifier>("account_id");
    Date insertedAt = reader.decode<Date>("inserted_at");
    std::optional<Date> deletedAt = reader.decodeIfPresent<Date>("deleted_at");
    bool isProcessed = reader.decodeIfPresent<bool>("is_processed").value_or(false);
    auto index = caseIndex(Type::wireTypes, typeText);
    if (!index) throw RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, typeText);
    Type type{readCase<decltype(Type::value)>(*index, reader)};
    return AccountActivity{std::move(id),        std::move(type), offset, std::move(accountID),
                           insertedAt,           deletedAt,       isProcessed};
}

JSON AccountActivity::json() const {
    WireWriter writer;
    writer.put("id", id).put("offset", offset).put("account_id", accountID).put("inserted_at", insertedAt);
    writer.putIfPresent("deleted_at", deletedAt).put("is_processed", isProcessed).put("type", type.description());
    std::visit([&](const auto& payload) { payload.encode(writer); }, type.value);
    return std::move(writer).json();
}

std::shared_ptr<const ActivityTypes::Set> AccountActivity::supportedTypes() {
    return accountTypes().current();
}

void AccountActivity::setSupportedTypes(ActivityTypes::Set types) {
    accountTypes().replace(std::move(types));
}

}  // namespace quoril::Models
