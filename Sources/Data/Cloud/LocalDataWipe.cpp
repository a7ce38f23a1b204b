/*
 * Detaches the cloud listeners, then empties the local store and hands its report back.
 */
#include "Data/Cloud/LocalDataWipe.h"

#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"

QCoro::Task<WipeReport> wipeLocalDataAfterSignOut(std::shared_ptr<FirestoreClient> firestore, DataManager data)
{
    if (firestore)
        firestore->removeListeners();
    const WipeReport report = co_await data.userDB.deleteAllLocalData();
    // Failed steps do not throw here; they are logged as a count, and the report carries them on.
    if (!report.succeeded())
        printLine(QStringLiteral("Deleting all local data after sign out failed in %1 step(s).")
                      .arg(report.failures.size()));
    co_return report;
}
