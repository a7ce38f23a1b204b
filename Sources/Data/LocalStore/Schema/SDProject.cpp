/*
 * Sends a project's JSON reading and writing through the shared record templates, without naming
 * any field.
 */
#include "Data/LocalStore/Schema/SDProject.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDProject::toJson() const { return stored::recordToJson(*this); }

SDProject SDProject::fromJson(const QJsonValue& json) { return stored::recordFromJson<SDProject>(json); }

} // namespace SDSchemaV1
