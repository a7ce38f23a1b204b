#pragma once

#include <QString>
#include <QUrl>

// Where the day summary is asked for: any service that speaks the chat
// completion protocol, the user's own machine included. Kept in the user
// defaults; the key itself lives in the keychain under `keyItem`.
struct AssistantSettings {
    QUrl baseURL;
    QString model;

    static QString baseURLKey() { return QStringLiteral("assistantBaseURL"); }
    static QString modelKey() { return QStringLiteral("assistantModel"); }
    static QString keyItem() { return QStringLiteral("openAiKey"); }
    static QUrl defaultBaseURL() { return QUrl(QStringLiteral("https://api.openai.com/v1")); }
    static QString defaultModel() { return QStringLiteral("gpt-4o"); }

    // The stored settings, the defaults where none (or an empty text) is stored.
    static AssistantSettings current();

    // The endpoint of the completions: <base>/chat/completions.
    QUrl completionsURL() const;
    // True for https, and for http to this machine only (the key travels in
    // the request, so it never goes over the network in clear).
    bool isSafe() const;
};
