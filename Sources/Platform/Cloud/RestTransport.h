#pragma once

#include "Platform/Cloud/CloudConfig.h"
#include "Platform/Cloud/CloudError.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace cloud {

// HTTP to the document database's REST API with the user's ID token. Every
// failure is a DocumentStoreError; a 401 gets one more try with a fresh token.
class RestTransport {
public:
    RestTransport(CloudConfig config, CredentialsSource credentials);
    ~RestTransport();

    const CloudConfig& config() const { return m_config; }

    // The credentials, or DocumentStoreError notSignedIn.
    QCoro::Task<CloudCredentials> credentials();

    // `path` below "v1/" (query included); `context` names the call in errors
    // ("Writing tasks/ID"). A reply that is not JSON is malformedReply.
    QCoro::Task<QJsonValue> call(QByteArray verb, QString path, std::optional<QByteArray> body, QString context);
    // The same, the successful reply's body left as bytes (for replies read without a JSON tree).
    QCoro::Task<QByteArray> callRaw(QByteArray verb, QString path, std::optional<QByteArray> body, QString context);

private:
    struct Reply {
        int status = 0;
        QByteArray body;
        std::optional<DocumentStoreError> failure; // no HTTP reply came
    };
    // The request, again once with a fresh token after a 401; throws for a failure or an HTTP error.
    QCoro::Task<Reply> exchange(QByteArray verb, QString path, std::optional<QByteArray> body, QString context);
    QCoro::Task<Reply> send(QByteArray verb, QString path, std::optional<QByteArray> body, QString token,
                            QString context);

    CloudConfig m_config;
    CredentialsSource m_credentials;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace cloud
