#pragma once

#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"

#include "Arch/BackgroundTasks.h"
#include "Models/Warning.h"
#include "Utilities/KeychainHelper.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The pull pass that brings the user's cloud documents into the local store
// and the listeners that apply remote changes, over the collection clients of
// a FirestoreClient and the stores of a DataManager.
//
// A local record with unsent changes (hadChanges) is never lost to a pull:
// when the cloud lacks it, or holds something else under its id, the local
// record stays and is sent once the collection's pull is done. Remote changes
// heard by a listener are applied whatever the local flag. One set of
// listeners is attached at a time: attaching again removes the earlier set.
class FirestoreSync : public std::enable_shared_from_this<FirestoreSync> {
public:
    struct Services {
        DataManager data;
        std::shared_ptr<FirestoreClient> firestore;
        KeychainHelper keychain;
        std::shared_ptr<arch::BackgroundTasks> tasks;
        // The app-wide warning banner (title, type).
        std::function<void(const LocalizedText& title, WarningType type)> showWarning;
        // Told the name of each step of the sync as it begins.
        std::function<void(const QString& step)> stepObserver;
        // A cloud project is set: without one the pull, the listeners and the
        // service key's fetch are not run at all.
        bool cloudConfigured = true;

        // The current dependency scope's, with a banner that sets the shared `warning`.
        static Services current();
    };

    explicit FirestoreSync(Services services);

    // The pull pass, in order: the user record's fetch, areas, projects,
    // sections, tasks, the task date check, the user record, the pet store.
    // The first failing step ends the pass (logged "Error syncing from
    // Firestore: %s"); a failing date check ends only itself. Never throws.
    QCoro::Task<> syncFromFirestore();
    // Attaches the listeners of areas, pets, projects, sections, tasks and the
    // user, in that order, removing those attached before.
    QCoro::Task<> addListeners();

    QCoro::Task<> syncAreas();
    QCoro::Task<> syncProjects();
    QCoro::Task<> syncSections();
    QCoro::Task<> syncUserInfo();
    QCoro::Task<> syncPetStore();
    // The record's fetch; what it found (its recovery code reaches the
    // keychain and the sign-in state in the client).
    QCoro::Task<FetchedUserInfo> fetchUserInfo();
    // The assistant's service key into the keychain, unless one is there (a
    // key the user set wins). The key is never logged.
    QCoro::Task<> fetchApiKeys();
    // Rolls overdue start dates forward; logs and shows a banner on failure.
    // Checks again only when the day or the shared tasks changed since.
    // `known`: every stored task as a read found them (see rollOverOverdueTasks).
    QCoro::Task<> checkTaskDates(std::optional<TaskDatabase::KnownTasks> known = std::nullopt);
    // What the date checks wrote since the last call, oldest first.
    QList<TaskDatabase::RollOver> takeRollOvers() { return std::exchange(m_rollOvers, {}); }

    // The changes applied by the listeners so far (each in a task of its own).
    int appliedChanges() const { return m_applied; }

    const Services& services() const { return m_services; }

private:
    void step(const char* name) const;

    template <typename T, typename Apply>
    ChangeHandler<T> handler(Apply apply);

    Services m_services;
    QList<Registration> m_listeners;
    int m_applied = 0;
    // The day of the last date check and the shared tasks it left.
    struct DatesChecked {
        QDate day;
        TaskDatabase::Tasks tasks;
    };
    std::optional<DatesChecked> m_datesChecked;
    QList<TaskDatabase::RollOver> m_rollOvers;
};
