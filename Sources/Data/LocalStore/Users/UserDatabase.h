#pragma once

#include "Data/LocalStore/Areas/AreaDatabase.h"
#include "Data/LocalStore/Pets/PetDatabase.h"
#include "Data/LocalStore/Projects/ProjectDatabase.h"
#include "Data/LocalStore/Sections/SectionDatabase.h"
#include "Data/LocalStore/Tasks/TaskDatabase.h"

#include "Models/UserInfo.h"

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <memory>

class FirestoreClient;
class ModelActorDatabase;

// What the wipe of all local data did: one line per step that failed, in
// the order the steps ran.
struct WipeReport {
    QStringList failures;
    bool succeeded() const { return failures.isEmpty(); }
};

// The user record in the local store (which never keeps the recovery code),
// the shared `userInfo` and the user document in the cloud, and the wipe of
// all local data. Each change reaches the local store first, then `userInfo`,
// then the cloud. Copies share their services.
class UserDatabase {
public:
    struct Services {
        std::shared_ptr<ModelActorDatabase> database;
        std::shared_ptr<FirestoreClient> firestore;
        arch::DateProvider::Value now;
        TaskDatabase tasks;
        ProjectDatabase projects;
        SectionDatabase sections;
        AreaDatabase areas;
        PetDatabase pets;
    };

    explicit UserDatabase(Services services);

    // The stored record, duplicates merged into one first, set in `userInfo`.
    // With none stored, an empty record (joined now, not marked changed) is
    // stored and given, and `userInfo` is left as it is.
    QCoro::Task<UserInfo> fetchUserInfo() const;
    // Writes the stored record with the value's id (marked changed; none: no
    // change), sets `userInfo`, sends it.
    QCoro::Task<> updateUserInfo(UserInfo userInfo) const;
    // A save of a copy read earlier: only the fields in which `userInfo`
    // differs from `base`, the copy it was made from, are written onto the
    // record as stored now, so what another write stored since (a check-off's
    // count, the cloud's record) stays; the record as written is shown and sent.
    QCoro::Task<> updateUserInfo(UserInfo userInfo, UserInfo base) const;
    // As an update, but a record with another id is replaced by the value;
    // prints "Error saving user info." on failure and returns normally.
    QCoro::Task<> saveUserInfo(UserInfo userInfo) const;
    // A record from the cloud: written (marked in step) into the stored
    // record with its id, else in place of the stored records; `userInfo` is
    // set; nothing is sent.
    QCoro::Task<> saveUserInfoFromCloud(UserInfo userInfo) const;
    // Deletes every stored user record; `userInfo` keeps its value.
    QCoro::Task<> deleteAllLocalUserInfos() const;
    QCoro::Task<> updateMemberSince(Date date) const;

    // After sign-out: deletes every stored task, project, section, area, user
    // record and pet store. Every step runs, whatever an earlier one did; each
    // failure is printed and reported. `userInfo` and `petStore` go back to
    // their defaults. The cloud, the keychain and the settings are not
    // touched. With cloud sync off this deletes data that exists nowhere
    // else: callers ask the user first.
    QCoro::Task<WipeReport> deleteAllLocalData() const;

    const Services& services() const { return *m_services; }

private:
    QCoro::Task<> writeReplacing(UserInfo userInfo, bool hadChanges) const;

    std::shared_ptr<const Services> m_services;
};
