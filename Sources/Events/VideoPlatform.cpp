/*
 * Recognises meeting links by comparing the parsed host and path of a URL with a fixed table; the
 * icon is that of the first platform that fits.
 */
#include "Events/VideoPlatform.h"

#include <QUrl>

const QList<VideoPlatform>& VideoPlatform::all()
{
    static const QList<VideoPlatform> platforms = {
        {QStringLiteral("Zoom"), QStringLiteral("zoom.icon"), QStringLiteral("zoom.us")},
        {QStringLiteral("Google Meet"), QStringLiteral("googleMeet.icon"), QStringLiteral("meet.google.com")},
        {QStringLiteral("Microsoft Teams"), QStringLiteral("teams.icon"), QStringLiteral("teams.microsoft.com")},
        {QStringLiteral("Discord"), QStringLiteral("discord.icon"), QStringLiteral("discord.gg")},
        {QStringLiteral("Skype"), QStringLiteral("skype.icon"), QStringLiteral("join.skype.com")},
        {QStringLiteral("FaceTime"), QStringLiteral("faceTime.icon"), QStringLiteral("facetime.apple.com/join")},
        {QStringLiteral("Webex"), QStringLiteral("webex.icon"), QStringLiteral("webex.com/meet")},
    };
    return platforms;
}

bool VideoPlatform::matches(const QString& link) const
{
    // A substring test would take any page that merely mentions a meeting
    // host (in its path, query or a look-alike host) for a meeting link.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    // "webex.com/meet" splits into host "webex.com" and path "/meet"; "zoom.us" has no slash, so
    // its path is empty and any path matches.
    const qsizetype slash = urlIdentifier.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? urlIdentifier : urlIdentifier.left(slash);
    const QString path = slash < 0 ? QString() : urlIdentifier.mid(slash);
    QString urlHost = url.host(QUrl::FullyEncoded).toLower();
    // "zoom.us." with the root dot names the same host as "zoom.us".
    if (urlHost.endsWith(QLatin1Char('.')))
        urlHost.chop(1);
    // The added dot lets "us02web.zoom.us" match but not "notzoom.us".
    if (urlHost != host && !urlHost.endsWith(QLatin1Char('.') + host))
        return false;
    if (path.isEmpty())
        return true;
    // Dot segments are resolved first, so "/meet/../other" is compared as "/other".
    const QString urlPath = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded);
    // The added slash accepts "/meet/abc" and refuses "/meeting".
    return urlPath == path || urlPath.startsWith(path + QLatin1Char('/'));
}

std::optional<QString> videoPlatformIcon(const QString& link)
{
    for (const VideoPlatform& platform : VideoPlatform::all())
        if (platform.matches(link))
            return platform.iconName;
    return std::nullopt;
}
