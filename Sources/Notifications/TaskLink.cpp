/*
 * Builds and parses the link that names a task, with both directions sharing the constants below
 * so they agree.
 */
#include "Notifications/TaskLink.h"

#include <QUrlQuery>

namespace {
const QString scheme = QStringLiteral("com.velbin");
const QString path = QStringLiteral("/task");
const QString idKey = QStringLiteral("id");
} // namespace

namespace TaskLink {

QUrl forTask(const QString& taskID)
{
    QUrl url;
    url.setScheme(scheme);
    url.setPath(path);
    QUrlQuery query;
    // Encoded first, so an id such as "a&b" becomes "a%26b" and stays one query item.
    query.addQueryItem(idKey, QString::fromLatin1(QUrl::toPercentEncoding(taskID)));
    url.setQuery(query);
    return url;
}

std::optional<QString> taskID(const QUrl& url)
{
    if (url.scheme() != scheme || url.path() != path || !url.host().isEmpty())
        return std::nullopt;
    const QUrlQuery query(url);
    const QString id = query.queryItemValue(idKey, QUrl::FullyDecoded);
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

} // namespace TaskLink
