#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace cloud {
class DocumentStore;
}

// Every collection whose documents belong to one user, named by its field "userID".
QStringList userDocumentCollections();

// Before an account goes: sends what waits in the outbox, then deletes every
// document of `userID` in those collections, in commits of up to 500, each
// confirmed by the server before the next. `progress` hears how many of how
// many are gone, after each. Throws DocumentStoreError at the first failure,
// and deletes nothing more after it.
QCoro::Task<> deleteUserDocuments(std::shared_ptr<cloud::DocumentStore> store, QString userID,
                                  std::function<void(qint64 deleted, qint64 total)> progress = {});
