#pragma once

#include "Platform/Cloud/DocumentValue.h"

#include <QByteArray>
#include <QString>

#include <optional>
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

// The scanned result's document read straight from the reply's bytes, as
// documentFromRest would read it; none when it takes a form this leaves to the
// JSON reader, or does not decode (documentFromRest then says why).
std::optional<Document> readScannedDocument(const QByteArray& reply, const ScannedResult& result,
                                            const QString& documentsRoot);

} // namespace cloud
