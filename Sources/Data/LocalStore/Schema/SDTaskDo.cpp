/*
 * Routes a task's JSON form through the shared record templates, with no field named here.
 */
#include "Data/LocalStore/Schema/SDTaskDo.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDTaskDo::toJson() const { return stored::recordToJson(*this); }

SDTaskDo SDTaskDo::fromJson(const QJsonValue& json) { return stored::recordFromJson<SDTaskDo>(json); }

} // namespace SDSchemaV1
