/*
 * Reads the assistant's address and model from the user defaults at each call, derives the request
 * URL from the address, and decides by scheme and host whether a request may go there.
 */
#include "DaySummary/Assistant/AssistantSettings.h"

#include "Platform/Settings/TypedSettings.h"

#include <QHostAddress>

namespace {
QString stored(const QString& key)
{
    const std::optional<QVariant> value = TypedSettings::instance().value(key);
    return value && value->typeId() == QMetaType::QString ? value->toString().trimmed() : QString();
}
} // namespace

AssistantSettings AssistantSettings::current()
{
    AssistantSettings settings{defaultBaseURL(), defaultModel()};
    // A text the strict parser refuses still replaces the default, as an invalid URL, which isSafe
    // then turns down.
    if (const QString url = stored(baseURLKey()); !url.isEmpty())
        settings.baseURL = QUrl(url, QUrl::StrictMode);
    if (const QString model = stored(modelKey()); !model.isEmpty())
        settings.model = model;
    return settings;
}

QUrl AssistantSettings::completionsURL() const
{
    QUrl url = baseURL;
    QString path = url.path();
    // Paths /v1 and /v1/ both give /v1/chat/completions; without the loop the second would hold a
    // double slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/chat/completions"));
    return url;
}

bool AssistantSettings::isSafe() const
{
    if (!baseURL.isValid() || baseURL.host().isEmpty() || !baseURL.userInfo().isEmpty())
        return false;
    if (baseURL.scheme() == QStringLiteral("https"))
        return true;
    if (baseURL.scheme() != QStringLiteral("http"))
        return false;
    const QString host = baseURL.host();
    return host == QStringLiteral("localhost") || QHostAddress(host).isLoopback();
}
