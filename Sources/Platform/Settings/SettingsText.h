#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// The settings file's INI text, read and written without ever building a value
// from a type the file names: every value stays the text it is in the file (a
// QString, or a QStringList for an unquoted comma list). The syntax is the one
// QSettings' own INI format writes, so files written by either read the same;
// its "@Variant(...)" and other "@Name(...)" forms are kept as text, never
// decoded. Turning the text into typed values is TypedSettings' job.
namespace SettingsText {

using Map = QMap<QString, QVariant>;

// Keys of the "General" section are top level; others read "section/key".
// Lenient like QSettings: lines it cannot read are skipped.
Map parse(const QByteArray& text);
// Every value must be a QString or QStringList of file text (see encode).
QByteArray write(const Map& map);

// The file text of a typed value; nothing for a type the settings do not keep
// (see typeIsKept).
std::optional<QVariant> encode(const QVariant& value);
// The value of `type` that the file text `stored` spells; nothing when it is
// not one. A stored value that already has a kept type is taken as it is
// when it is of `type`.
std::optional<QVariant> decode(const QVariant& stored, QMetaType type);

// bool, the integers, double, float, text, lists of text and byte arrays.
bool typeIsKept(QMetaType type);
// The kept type of that name (as QMetaType::name() spells it); invalid for any
// other name, so a file cannot make the reader build an arbitrary type.
QMetaType keptType(QStringView name);

} // namespace SettingsText
