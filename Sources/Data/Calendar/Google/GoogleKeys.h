#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The keys of Google calendars and events in the shared files. The service's
// ids are unique within one account only, so each key names the account too:
// the account's e-mail, percent-encoded, a "/" and the service's id.
namespace GoogleKeys {

inline QString qualified(const QString& email, const QString& serviceID)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(email)) + QLatin1Char('/') + serviceID;
}

// The service's id inside a key; a text that is no key is taken as an id.
inline QString serviceID(const QString& key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? key : key.mid(slash + 1);
}

// The account inside a key, if it is one.
inline std::optional<QString> email(const QString& key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return QUrl::fromPercentEncoding(key.left(slash).toLatin1());
}

} // namespace GoogleKeys
