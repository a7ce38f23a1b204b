#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace cloud {

// Where the document database is and how the client paces itself.
struct CloudConfig {
    // Scheme and host, without a trailing slash: "https://firestore.googleapis.com".
    QString baseUrl = QStringLiteral("https://firestore.googleapis.com");
    QString projectID = QStringLiteral("velbin-dev");
    std::chrono::milliseconds pollInterval{10000};
    std::chrono::milliseconds requestTimeout{20000};
    // Back-off of the outbox after a failed send: doubles from the first to the last.
    std::chrono::milliseconds retryFirst{500};
    std::chrono::milliseconds retryLast{60000};
    // Failed sends of one write after which the user is told once.
    int warnAfterAttempts = 5;
    // A project was named. Without one the store keeps its writes for later and sends nothing.
    bool configured = true;

    // "projects/<id>/databases/(default)/documents"
    QString documentsRoot() const;

    // From the settings "firestoreBaseURL", "cloudProjectID" (the account
    // service's too; "firebaseProjectID" is read after it),
    // "firestorePollInterval" (seconds); without a project setting,
    // GCLOUD_PROJECT names the project; FIRESTORE_EMULATOR_HOST (host:port)
    // points the client at an emulator over plain HTTP. Without any project
    // it is not `configured`.
    static CloudConfig fromSettings();
    // A project is named (in the settings or by GCLOUD_PROJECT): without one
    // there is no cloud to reach, and nothing is sent to or fetched from it.
    static bool isConfigured();
};

// Who is signed in: the user id that owns the documents and the ID token that
// proves it. Empty when nobody is.
struct CloudCredentials {
    QString userID;
    QString idToken;
    bool isValid() const { return !userID.isEmpty() && !idToken.isEmpty(); }
};

// Gives the current credentials; `forceRefresh` asks for a new token (after a
// 401). Never throws: a failure gives empty credentials.
using CredentialsSource = std::function<QCoro::Task<CloudCredentials>(bool forceRefresh)>;

} // namespace cloud
