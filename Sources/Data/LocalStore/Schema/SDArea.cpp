/*
 * Hands both JSON directions of an area to the shared record templates, naming no field itself.
 */
#include "Data/LocalStore/Schema/SDArea.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDArea::toJson() const { return stored::recordToJson(*this); }

SDArea SDArea::fromJson(const QJsonValue& json) { return stored::recordFromJson<SDArea>(json); }

} // namespace SDSchemaV1
