#pragma once

#include "Data/LocalStore/Schema/StoredModel.h"

#include <QByteArray>

// The statements that create a stored model's table and indexes, written from
// its field list: a column's type from its member's type, NOT NULL unless the
// member is optional, then its DEFAULT and UNIQUE. A schema version's tables
// are those of its records' lists, so editing a shipped list changes a shipped
// table: the schema tests pin each version's text.
namespace stored {

// CREATE TABLE "Model" (\n    "column" TYPE ...,\n    ...\n), without the semicolon.
template <typename Model>
QByteArray createTable()
{
    QByteArray sql = "CREATE TABLE " + sql::quoted(Model::tableName) + " (";
    bool first = true;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 using T = std::decay_t<decltype(std::declval<Model>().*(f.member))>;
                 sql += first ? "\n    " : ",\n    ";
                 first = false;
                 sql += sql::quoted(f.name) + ' ' + Column<T>::sqlType;
                 if constexpr (!IsOptional<T>::value)
                     sql += " NOT NULL";
                 if (f.columnDefault)
                     sql += QByteArray(" DEFAULT ") + f.columnDefault;
                 if (f.unique)
                     sql += " UNIQUE";
             }()),
             ...);
        },
        Model::fields());
    return sql + "\n)";
}

// CREATE INDEX "Model_first" ON "Model" ("first", ...), named for its first column.
template <typename Model, typename First, typename... Rest>
QByteArray createIndex(First Model::*first, Rest Model::*... rest)
{
    const char* name = columnName(first);
    QByteArray sql = "CREATE INDEX " + sql::quoted((QByteArray(Model::tableName) + '_' + name).constData()) + " ON "
        + sql::quoted(Model::tableName) + " (" + sql::quoted(name);
    ((sql += ", " + sql::quoted(columnName(rest))), ...);
    return sql + ')';
}

// The index of one column over the rows where it equals `value`.
template <typename Model, typename T>
QByteArray createPartialIndex(T Model::*member, qint64 value)
{
    return createIndex(member) + " WHERE " + sql::quoted(columnName(member)) + " = " + QByteArray::number(value);
}

} // namespace stored
