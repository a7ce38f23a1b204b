#pragma once

#include "Events/StructuredLocation.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One answer of the geocoding service, kept to resolve it into a place.
struct LocationCompletion {
    QString title;
    QString subtitle;
    std::optional<GeoCoordinate> coordinate;
    bool operator==(const LocationCompletion&) const = default;
};

// Asks the geocoding service for places matching the query fragment, within
// the service's usage policy: an identifying User-Agent, typing debounced and
// at most one request in each interval. A failed or unreachable service
// leaves the results as they were.
class LocationCompleter : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl baseURL;
        QByteArray userAgent;
        int debounceMs = 400;
        int minimumIntervalMs = 1000;
    };
    // The setting holding the service's base URL.
    static QString baseURLSettingKey() { return QStringLiteral("locationSearchURL"); }
    static QUrl defaultBaseURL() { return QUrl(QStringLiteral("https://nominatim.openstreetmap.org")); }
    // The base URL from the settings, the app's User-Agent, the policy's limits.
    static Options liveOptions();

    // Addresses and points of interest.
    static constexpr int addressAndPointOfInterest = 3;

    explicit LocationCompleter(Options options, QObject* parent = nullptr);
    ~LocationCompleter() override;

    int resultTypes() const { return m_resultTypes; }
    void setResultTypes(int types) { m_resultTypes = types; }
    QString queryFragment() const { return m_query; }
    void setQueryFragment(const QString& fragment);

    const QList<LocationCompletion>& results() const { return m_results; }
    int requestCount() const { return m_requests; }

signals:
    void didUpdateResults();
    // A request has been answered, well or not.
    void requestEnded();

private:
    void startRequest();
    void finished(QNetworkReply* reply);
    void dropReply();

    Options m_options;
    QNetworkAccessManager* m_network;
    QTimer m_debounce;
    QElapsedTimer m_sinceLastRequest;
    QPointer<QNetworkReply> m_reply;
    QString m_query;
    int m_resultTypes = 0;
    int m_requests = 0;
    QList<LocationCompletion> m_results;
};

// A suggestion of the list, new for each update.
struct LocationSearchCompletions {
    QUuid id;
    QString title;
    QString subTitle;
    LocationCompletion completion;
    bool operator==(const LocationSearchCompletions&) const = default;
};

// The suggestions of one list: the completer's latest results, each with a new id.
class LocationService : public QObject {
    Q_OBJECT
public:
    explicit LocationService(LocationCompleter::Options options = LocationCompleter::liveOptions(),
                             QObject* parent = nullptr);

    LocationCompleter& completer() { return *m_completer; }
    const QList<LocationSearchCompletions>& completions() const { return m_completions; }

    void completerDidUpdateResults(const LocationCompleter& completer);
    // The place of a suggestion; none when the service gave it no position.
    static std::optional<MapItem> resolve(const LocationCompletion& completion);

signals:
    void completionsChanged();

private:
    LocationCompleter* m_completer;
    QList<LocationSearchCompletions> m_completions;
};
