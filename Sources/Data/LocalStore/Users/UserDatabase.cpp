/*
 * Keeps the signed-in user's record in step across the local store, the shared `userInfo` and the
 * cloud, and wipes local data at sign-out. Changes bound for the cloud are built as a step over
 * the connection, which writes the row and names what to upload, and a callback that sets the
 * shared value; `writeAlong` takes both. Records coming from the cloud go through a plain store
 * job instead, so they are not sent back. Saves that may meet a record with another id share one
 * helper, which leaves a single row.
 */
#include "Data/LocalStore/Users/UserDatabase.h"

#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Models/SharedKeys.h"

using SDSchemaV1::SDUserInfo;

UserDatabase::UserDatabase(Services services) : m_services(std::make_shared<const Services>(std::move(services))) {}

QCoro::Task<UserInfo> UserDatabase::fetchUserInfo() const
{
    if (std::optional<UserInfo> stored = co_await m_services->database->fetchUserInfo()) {
        SharedKey::userInfo().set(*stored);
        co_return *stored;
    }
    // Built before the job, so two overlapping first reads each hold their own candidate with its
    // own join time. The job that runs second finds the first one's row and returns that, dropping
    // its candidate, so both callers get the same record.
    UserInfo fresh(QMap<QString, bool>(), 0, QString(), false, QString(), m_services->now(), QString(), std::nullopt,
                   QString());
    // Inserted only while the store is still empty: two first reads make one record.
    auto job = [fresh](sql::Connection& c) {
        return storeops::write(c, [&] {
            if (const auto first = storeops::selectFirst<SDUserInfo>(c))
                return first->toUserInfo();
            storeops::insert(c, SDUserInfo(fresh));
            return fresh;
        });
    };
    co_return co_await m_services->database->run<UserInfo>(std::move(job));
}

namespace {

// The store holds the signed-in user's record only: a record of another id
// (the empty one made before sign-in) gives way to it.
void replacing(sql::Connection& c, const UserInfo& userInfo, bool hadChanges)
{
    // Opens no transaction of its own. The removal and the insert below are separate statements,
    // so a caller must run this inside one, or a failure between them would leave no record at
    // all.
    if (auto record = storeops::selectById<SDUserInfo>(c, userInfo.id)) {
        record->update(userInfo);
        record->hadChanges = hadChanges;
        storeops::updateById(c, userInfo.id, *record);
    } else {
        // No id is given, so every user row goes, not just one. With a row of id A stored and a
        // value of id B arriving, the lookup of B finds nothing, A is removed and B becomes the
        // only row.
        storeops::remove<SDUserInfo>(c, std::nullopt);
        SDUserInfo fresh(userInfo);
        fresh.hadChanges = hadChanges;
        storeops::insert(c, fresh);
    }
}

} // namespace

QCoro::Task<> UserDatabase::updateUserInfo(UserInfo userInfo) const
{
    // The write and its upload in one transaction.
    CloudStep step = [userInfo](sql::Connection& c) {
        if (auto record = storeops::selectById<SDUserInfo>(c, userInfo.id)) {
            record->update(userInfo);
            record->hadChanges = true;
            storeops::updateById(c, userInfo.id, *record);
        }
        // Filled whether or not a row was found, so the value is still handed on for upload when
        // the store had nothing to update.
        CloudWrites writes;
        writes.userInfo = userInfo;
        return std::optional<CloudWrites>(std::move(writes));
    };
    auto shown = [userInfo](const CloudWrites&) { SharedKey::userInfo().set(userInfo); };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown), true);
}

QCoro::Task<> UserDatabase::updateUserInfo(UserInfo userInfo, UserInfo base) const
{
    CloudStep step = [userInfo, base](sql::Connection& c) {
        CloudWrites writes;
        // For example, `base` has count 3, `userInfo` has count 3 and a new name, and the row now
        // has count 4: only the name differs from `base`, so the row ends with the new name and
        // count 4.
        const std::optional<SDUserInfo> written = storeops::updateChanges<SDUserInfo>(c, base, userInfo, true);
        writes.userInfo = written ? written->toUserInfo() : userInfo;
        return std::optional<CloudWrites>(std::move(writes));
    };
    // Shows the merged record from the step, not the caller's copy, which may lack newer stored
    // fields. The dereference relies on the step filling `userInfo` on both of its paths.
    auto shown = [](const CloudWrites& writes) { SharedKey::userInfo().set(*writes.userInfo); };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown), true);
}

QCoro::Task<> UserDatabase::writeReplacing(UserInfo userInfo, bool hadChanges) const
{
    auto job = [userInfo, hadChanges](sql::Connection& c) {
        storeops::write(c, [&] { replacing(c, userInfo, hadChanges); });
    };
    co_await m_services->database->run<void>(std::move(job));
}

QCoro::Task<> UserDatabase::saveUserInfo(UserInfo userInfo) const
{
    // The await sits inside the try, so a failure of the step or of the upload, if thrown from it,
    // ends here. The caller gets no sign of it beyond the printed line.
    try {
        CloudStep step = [userInfo](sql::Connection& c) {
            replacing(c, userInfo, true);
            CloudWrites writes;
            writes.userInfo = userInfo;
            return std::optional<CloudWrites>(std::move(writes));
        };
        auto shown = [userInfo](const CloudWrites&) { SharedKey::userInfo().set(userInfo); };
        co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown), true);
    } catch (const std::exception&) {
        printLine(QStringLiteral("Error saving user info."));
    }
}

QCoro::Task<> UserDatabase::saveUserInfoFromCloud(UserInfo userInfo) const
{
    // A record of ours still waiting for the cloud is newer than any copy the
    // cloud gave before it arrived (a check-off's count stored since the
    // listener's read): it stays, and the cloud's echo of it comes later.
    auto job = [userInfo](sql::Connection& c) {
        // The outbox check and the write share one transaction, so no local change can be queued
        // between them and then be overwritten.
        return storeops::write(c, [&] {
            if (!LocalOutbox::waiting(c, QStringLiteral("users")).isEmpty())
                return false;
            replacing(c, userInfo, false);
            return true;
        });
    };
    // The job's answer decides this: when the cloud's copy was turned down, the shared value must
    // keep showing the local record too.
    if (co_await m_services->database->run<bool>(std::move(job)))
        SharedKey::userInfo().set(userInfo);
}

QCoro::Task<> UserDatabase::deleteAllLocalUserInfos() const
{
    co_await m_services->database->removeAll<SDUserInfo>();
}

QCoro::Task<> UserDatabase::updateMemberSince(Date date) const
{
    if (std::optional<UserInfo> stored = co_await m_services->database->fetchUserInfo()) {
        stored->memberSince = date;
        co_await m_services->database->updateUser(*stored, true);
    }
    // Changes one field under the lock rather than setting the whole stored record, so other
    // fields of the shared value stay as they are. It runs even when no record is stored, but not
    // if the store write above throws.
    SharedKey::userInfo().withLock([date](UserInfo& user) { user.memberSince = date; });
}

QCoro::Task<WipeReport> UserDatabase::deleteAllLocalData() const
{
    WipeReport report;
    const Services& s = *m_services;
    // Each step on its own: a failure is reported and the next step still runs.
    auto attempt = [&report](const std::exception& error) {
        printFailure(QStringLiteral("Error deleting all local data during sign out"), error);
        report.failures.append(QString::fromUtf8(error.what()));
    };
    try {
        // `deleteLocalTasks` is not const and the services are held const, so it is called on a
        // copy. The copy shares the same services and lives in this coroutine until the await
        // ends, as the task store requires.
        TaskDatabase tasks = s.tasks;
        co_await tasks.deleteLocalTasks();
    } catch (const std::exception& error) {
        attempt(error);
    }
    try {
        co_await s.projects.deleteAllLocalProjects();
    } catch (const std::exception& error) {
        attempt(error);
    }
    try {
        co_await s.sections.deleteAllLocalSections();
    } catch (const std::exception& error) {
        attempt(error);
    }
    try {
        co_await s.areas.deleteAllLocalAreas();
    } catch (const std::exception& error) {
        attempt(error);
    }
    try {
        co_await deleteAllLocalUserInfos();
    } catch (const std::exception& error) {
        attempt(error);
    }
    try {
        co_await s.pets.deleteAllLocalPetStores();
    } catch (const std::exception& error) {
        attempt(error);
    }
    // Nobody is shown as signed in, and no coins outlive the wipe.
    SharedKey::userInfo().set(UserInfo::empty());
    SharedKey::petStore().set(PetStore::starting());
    // If the section and pet steps fail, `failures` holds two lines, the section's first, and
    // `succeeded()` is false, though the shared values have been reset all the same.
    co_return report;
}
