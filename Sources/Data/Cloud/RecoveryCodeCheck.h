#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace cloud {
class DocumentStore;
}

enum class RecoveryCodeMatch {
    matches,        // an encrypted text of the account opens with the code
    doesNotMatch,   // an encrypted text of the account does not open with it
    nothingToCheck, // the account has no encrypted text in the cloud (or no cloud to ask)
};

// Whether `code` is the account's recovery code, by opening one encrypted text
// of the user's own documents (a task, project, area or section title). Only
// the one decryption is tried and its result is never kept. Throws the
// document store's errors.
QCoro::Task<RecoveryCodeMatch> checkRecoveryCode(std::shared_ptr<cloud::DocumentStore> store, QString userID,
                                                 QString code);
