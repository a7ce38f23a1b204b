#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// The focusable fields of the task and event editors, with their raw texts.
enum class EditorField {
    notes, title, startTime, date, calendarSelection, endTime, link, location, reminder, startDate, deadline,
    projectSelection, recurrence,
};

QString rawValue(EditorField field);
// Exact match of the raw text; nothing for any other text.
std::optional<EditorField> editorFieldFromRaw(const QString& raw);

enum class TextFieldState { normal, error };
