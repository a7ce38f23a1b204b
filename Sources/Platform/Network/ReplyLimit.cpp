/*
 * Watches a reply through three signals and aborts it when its declared length, received count or
 * unread bytes pass the limit. The flag is shared because the connections belong to the reply and
 * can outlive this object.
 */
#include "Platform/Network/ReplyLimit.h"

#include <QNetworkReply>

ReplyLimit::ReplyLimit(QNetworkReply* reply, qint64 maximumBytes)
    : m_reply(reply), m_maximum(maximumBytes), m_exceeded(std::make_shared<bool>(false))
{
    const auto flag = m_exceeded;
    const auto over = [reply, maximumBytes, flag](qint64 bytes) {
        // The flag is set before abort, whose own signals may lead back here.
        if (bytes > maximumBytes && !*flag) {
            *flag = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, over] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            over(length);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [over](qint64 received, qint64) { over(received); });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, over] { over(reply->bytesAvailable()); });
}

bool ReplyLimit::exceeded() const
{
    // Also counts unread bytes, so the reply must still exist.
    return *m_exceeded || m_reply->bytesAvailable() > m_maximum;
}
