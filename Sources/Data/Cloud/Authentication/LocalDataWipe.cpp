/*
 * Empties the local store after a sign-out, unless the policy asks to keep data while the outbox
 * still holds changes. The outbox is counted first, so a wipe that is called off leaves both the
 * records and the listeners as they were. Otherwise the listeners go, the user store deletes the
 * records, and its report goes back to the caller.
 */
#include "Data/Cloud/Authentication/LocalDataWipe.h"

#include "Data/Cloud/CloudWarning.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"

QCoro::Task<WipeReport> wipeLocalDataAfterSignOut(std::shared_ptr<FirestoreClient> firestore, DataManager data,
                                                  UnsentChanges policy)
{
    // Without a client or its document store there is no outbox to count, so the wipe goes on even
    // under keepLocalData.
    if (policy == UnsentChanges::keepLocalData && firestore && firestore->documentStore) {
        // The local store is the only copy of what the outbox has not sent.
        const int unsent = co_await firestore->documentStore->pendingCount();
        if (unsent > 0) {
            printLine(QStringLiteral("Local data kept after sign out: %1 change(s) not yet sent.").arg(unsent));
            const LocalizedText why =
                unsent == 1 ? LocalizedText("1 change is not yet sent to the cloud. Sign in again to send it.")
                            : LocalizedText("%1 changes are not yet sent to the cloud. Sign in again to send them.",
                                            {QString::number(unsent)});
            showCloudWarning(LocalizedText("Your data stays on this computer"), why);
            WipeReport kept;
            // The failure entry lets the caller tell data that was kept from a finished wipe.
            kept.failures << QStringLiteral("unsent changes");
            co_return kept;
        }
    }
    if (firestore)
        firestore->removeListeners();
    const WipeReport report = co_await data.userDB.deleteAllLocalData();
    if (!report.succeeded())
        printLine(QStringLiteral("Deleting all local data after sign out failed in %1 step(s).")
                      .arg(report.failures.size()));
    co_return report;
}
