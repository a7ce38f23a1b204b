#pragma once

#include <QtGlobal>

#include <memory>

class QNetworkReply;

// Keeps a reply from growing without end: once more than `maximumBytes` of
// its body arrived, or its length says more will, the reply is aborted.
// Set it up right after the request is sent.
class ReplyLimit {
public:
    ReplyLimit(QNetworkReply* reply, qint64 maximumBytes);
    // The reply was (or, finished, would have been) longer than allowed.
    bool exceeded() const;

private:
    QNetworkReply* m_reply;
    qint64 m_maximum;
    std::shared_ptr<bool> m_exceeded;
};
