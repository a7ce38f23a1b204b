/*
 * Leaves a project section's JSON conversion to the shared record templates, so neither direction
 * lists the fields by hand.
 */
#include "Data/LocalStore/Schema/SDProjectSection.h"

#include "Data/LocalStore/Schema/JsonHelpers.h"

namespace SDSchemaV1 {

OrderedJson::Object SDProjectSection::toJson() const { return stored::recordToJson(*this); }

SDProjectSection SDProjectSection::fromJson(const QJsonValue& json) { return stored::recordFromJson<SDProjectSection>(json); }

} // namespace SDSchemaV1
