#pragma once

#include "Models/LocalizedText.h"

#include <QString>

#include <optional>
#include <stdexcept>

// An error of the local store, with the text a user or a log can read.
class StoreError : public std::runtime_error {
public:
    enum class Kind {
        cannotOpen,     // the file cannot be opened or created
        notADatabase,   // the file is not an SQLite database, or is damaged
        newerSchema,    // the file was written by a newer version of the program
        diskFull,       // the disk or the file's size limit is full
        constraint,     // a unique id or another constraint was broken
        readOnly,       // the file or its folder cannot be written
        io,             // any other failure of the database engine
        invalidData,    // a stored value could not be read back
    };

    StoreError(Kind kind, QString message, int sqliteCode = 0)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(std::move(message)), m_code(sqliteCode)
    {
    }

    Kind kind() const { return m_kind; }
    const QString& localizedDescription() const { return m_message; }
    int sqliteCode() const { return m_code; }

    // Maps an SQLite result code to an error with the engine's message.
    static StoreError fromSqlite(int code, const QString& message);

    // Why a write was refused, in a user's words, where the user can act on it.
    static std::optional<LocalizedText> userReason(const std::exception& error)
    {
        const auto* store = dynamic_cast<const StoreError*>(&error);
        if (!store)
            return std::nullopt;
        switch (store->kind()) {
        case Kind::diskFull:
            return QStringLiteral("The disk is full. Free some space and try again.");
        case Kind::readOnly:
            return QStringLiteral("Velbin's data folder cannot be written.");
        default:
            return std::nullopt;
        }
    }

private:
    Kind m_kind;
    QString m_message;
    int m_code;
};
