#pragma once

#include "Platform/Cloud/DocumentValue.h"
#include "VelCore/Models/TaskDo.h"

// A task as a document of "tasks": every key of the task's coding, dates as
// timestamps, whole numbers as 64-bit integers, the recurrence as a map.
namespace TaskDocument {

// The most a task's title and notes hold, in UTF-8 bytes: each goes encrypted
// and in base64 (4/3 of its bytes and the cipher's 28), so that the whole
// document stays within the service's 1 MiB with room for its other fields.
inline constexpr qsizetype maximumTitleBytes = 10000;
inline constexpr qsizetype maximumNotesBytes = 700000;

cloud::FieldMap encode(const TaskDo& task);
// Throws DecodingError (a missing key or a value of the wrong type).
TaskDo decode(const cloud::FieldMap& fields);
// The same over the task's JSON coding (tasks held inside other documents).
cloud::FieldMap encodeJson(const QJsonObject& task);
QJsonObject decodeJson(const cloud::FieldMap& fields);

// A date as a timestamp and back; exact for every date a task holds.
cloud::Timestamp timestamp(Date date);
Date date(cloud::Timestamp timestamp);

} // namespace TaskDocument
