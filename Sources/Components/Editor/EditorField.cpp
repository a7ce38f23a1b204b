/*
 * Translates between editor fields and their raw texts through one table, read in both directions
 * by a linear search.
 */
#include "Components/Editor/EditorField.h"

#include <array>

namespace {
// A new enumerator needs a row here and a larger array size; without a row it has no text and
// can't be found from one. The texts are compared case-sensitively, so "Start date" matches and
// "start date" doesn't.
constexpr std::array<std::pair<EditorField, const char*>, 13> kRaw = {{
    {EditorField::notes, "notes"},
    {EditorField::title, "title"},
    {EditorField::startTime, "Start time"},
    {EditorField::date, "date"},
    {EditorField::calendarSelection, "Event calendar"},
    {EditorField::endTime, "End time"},
    {EditorField::link, "link"},
    {EditorField::location, "Location"},
    {EditorField::reminder, "Reminder"},
    {EditorField::startDate, "Start date"},
    {EditorField::deadline, "Deadline"},
    {EditorField::projectSelection, "Project"},
    {EditorField::recurrence, "Recurrence"},
}};
} // namespace

QString rawValue(EditorField field)
{
    for (const auto& [f, raw] : kRaw)
        if (f == field)
            return QString::fromLatin1(raw);
    return QString();
}

std::optional<EditorField> editorFieldFromRaw(const QString& raw)
{
    for (const auto& [f, text] : kRaw)
        if (raw == QLatin1String(text))
            return f;
    return std::nullopt;
}
