#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace cloud {

// One result of a runQuery reply, found without building the whole JSON
// tree: the document's name and update time, and where its object lies in
// the reply's bytes (none for a result that carries only a read time).
struct ScannedResult {
    QString name;
    QString updateTime;
    qsizetype begin = -1;
    qsizetype end = -1;

    bool hasDocument() const { return begin >= 0; }
};

// Checks that the reply is a JSON array of objects and lists its results.
// Throws DocumentDecodingError when it is not JSON, not such an array, or a
// result's "document" is not an object.
std::vector<ScannedResult> scanQueryReply(const QByteArray& reply);

} // namespace cloud
