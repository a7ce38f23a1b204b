#pragma once

#include <QString>
#include <QStringList>

// A text shown to the user: a key of the app's translations (the English text
// itself) with the values for its placeholders, looked up when shown.
struct LocalizedText {
    QString key;
    QStringList arguments;

    LocalizedText() = default;
    LocalizedText(QString key, QStringList arguments = {}) : key(std::move(key)), arguments(std::move(arguments)) {}
    LocalizedText(const char* key, QStringList arguments = {})
        : key(QString::fromUtf8(key)), arguments(std::move(arguments))
    {
    }

    bool hasFormatSpecifiers() const { return !arguments.isEmpty(); }
    // The translation for the current language, placeholders filled in order.
    QString toString() const;

    bool operator==(const LocalizedText&) const = default;
    QString debugDescription() const { return toString(); }
};

// The translation context of the app's own texts.
inline constexpr const char* localizedTextContext = "Velbin";
