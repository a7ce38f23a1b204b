/*
 * Turns typed text into place suggestions by querying an HTTP search service and parsing its JSON
 * answer. Each text change restarts a debounce timer; when it fires, a request goes out, or the
 * timer is set again if the minimum interval has not passed. The pending reply is the single
 * current one, and answers from others are ignored. New results make the service object rebuild
 * its own list, and a chosen entry is resolved from the coordinate it already carries.
 */
#include "Events/LocationService.h"

#include "Platform/Settings/TypedSettings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <VelCore/JsonDocument.h>

LocationCompleter::Options LocationCompleter::liveOptions()
{
    Options options;
    const std::optional<QVariant> setting = TypedSettings::instance().value(baseURLSettingKey());
    const QUrl configured = setting ? QUrl(setting->toString()) : QUrl();
    // An empty or invalid setting falls back to the default address, so the base URL is not taken
    // blindly from the settings.
    options.baseURL = configured.isValid() && !configured.isEmpty() ? configured : defaultBaseURL();
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("1.0")
                                                                             : QCoreApplication::applicationVersion();
    options.userAgent = QStringLiteral("Velbin/%1 (Linux desktop day planner; event location search)").arg(version).toUtf8();
    return options;
}

LocationCompleter::LocationCompleter(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, &LocationCompleter::startRequest);
}

LocationCompleter::~LocationCompleter()
{
    dropReply();
}

void LocationCompleter::dropReply()
{
    // An answer to a query no longer asked is not waited for, nor reported.
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // Cleared and disconnected before abort(), because abort() emits finished() at once and would
    // otherwise run the handler for a dropped query.
    m_reply = nullptr;
    m_sinceLastRequest.start();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void LocationCompleter::setQueryFragment(const QString& fragment)
{
    m_query = fragment;
    // Blank text cancels the waiting and the running search without delay, and signals only if
    // there were results to clear.
    if (fragment.trimmed().isEmpty()) {
        m_debounce.stop();
        dropReply();
        if (!m_results.isEmpty()) {
            m_results.clear();
            emit didUpdateResults();
        }
        return;
    }
    // Starting a running timer restarts it, so a burst of typing sends only its last text.
    m_debounce.start(m_options.debounceMs);
}

void LocationCompleter::startRequest()
{
    // The service allows one request in each interval: a query typed sooner waits for its turn.
    if (m_sinceLastRequest.isValid() && m_sinceLastRequest.elapsed() < m_options.minimumIntervalMs) {
        // With an interval of 1000 ms and 400 ms elapsed, this waits 600 ms and then sends
        // whatever text is newest.
        m_debounce.start(int(m_options.minimumIntervalMs - m_sinceLastRequest.elapsed()));
        return;
    }
    // Must follow the interval check: dropping a pending reply restarts the clock, which would
    // postpone this request.
    dropReply();
    QUrl url = m_options.baseURL;
    QString path = url.path();
    // A base path of "/geo//" becomes "/geo/search", and "/" becomes "/search".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/search"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), m_query);
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("10"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    request.setRawHeader("Accept-Language", QLocale().bcp47Name().toUtf8());
    request.setTransferTimeout(10000);
    m_sinceLastRequest.start();
    ++m_requests;
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void LocationCompleter::finished(QNetworkReply* reply)
{
    // Deletion is deferred to the event loop, so the reply can still be read below, and outdated
    // replies are freed too.
    reply->deleteLater();
    if (reply != m_reply)
        return; // an answer to an older query
    m_reply = nullptr;
    // The interval counts from the answer too: a slow first answer must not bring the next request
    // to the service sooner than the interval.
    m_sinceLastRequest.start();
    const QJsonDocument document = reply->error() == QNetworkReply::NoError ? Json::parseDocument(reply->readAll())
                                                                            : QJsonDocument();
    // A failed request or a non-array answer keeps the previous results; an empty array goes on
    // and replaces them.
    if (!document.isArray()) {
        emit requestEnded();
        return;
    }
    QList<LocationCompletion> results;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject place = value.toObject();
        const QString display = place.value(QStringLiteral("display_name")).toString();
        QString title = place.value(QStringLiteral("name")).toString();
        if (title.isEmpty())
            title = display.section(QLatin1Char(','), 0, 0).trimmed();
        if (title.isEmpty())
            continue;
        QString subtitle = display;
        // For title "Cafe Blau" and display "Cafe Blau, Main Street 5", the subtitle becomes "Main
        // Street 5"; a display that starts differently is kept whole.
        if (subtitle.startsWith(title))
            subtitle = subtitle.mid(title.size());
        while (subtitle.startsWith(QLatin1Char(',')) || subtitle.startsWith(QLatin1Char(' ')))
            subtitle.remove(0, 1);
        LocationCompletion completion{title, subtitle, std::nullopt};
        bool latOk = false;
        bool lonOk = false;
        // Coordinates are read as JSON strings; if either fails to parse, the place is still
        // listed, without a coordinate.
        const double lat = place.value(QStringLiteral("lat")).toString().toDouble(&latOk);
        const double lon = place.value(QStringLiteral("lon")).toString().toDouble(&lonOk);
        if (latOk && lonOk)
            completion.coordinate = GeoCoordinate{lat, lon};
        results << completion;
    }
    m_results = results;
    emit didUpdateResults();
    emit requestEnded();
}

LocationService::LocationService(LocationCompleter::Options options, QObject* parent)
    : QObject(parent), m_completer(new LocationCompleter(std::move(options), this))
{
    connect(m_completer, &LocationCompleter::didUpdateResults, this,
            [this] { completerDidUpdateResults(*m_completer); });
}

void LocationService::completerDidUpdateResults(const LocationCompleter& completer)
{
    QList<LocationSearchCompletions> completions;
    // Every update creates new ids, so an id from an earlier list does not match the same place in
    // a later one.
    for (const LocationCompletion& result : completer.results())
        completions << LocationSearchCompletions{QUuid::createUuid(), result.title, result.subtitle, result};
    m_completions = completions;
    emit completionsChanged();
}

std::optional<MapItem> LocationService::resolve(const LocationCompletion& completion)
{
    if (!completion.coordinate)
        return std::nullopt;
    return MapItem{completion.title, *completion.coordinate};
}
