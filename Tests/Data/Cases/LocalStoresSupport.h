#pragma once

#include "Builders.h"
#include "StoreTestSupport.h"

#include "Data/Cloud/FirestoreClient.h"
#include "Support/Cloud/RecordingDocuments.h"
#include "Support/Cloud/RecordingTaskFirestoreClient.h"
#include "Support/RecordingNotificationCenter.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <gtest/gtest.h>

// The stores over a store file in the test's data folder, with recording
// cloud clients; the shared arrays and what reached the cloud are read after
// each call.
class LocalStoresTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    std::shared_ptr<FirestoreClient> firestore = recordingFirestoreClient();
    DataManager manager = makeManager();
    std::shared_ptr<ModelActorDatabase> db = manager.database;
    RecordingDocuments* documents = RecordingDocuments::of(*firestore);
    RecordingTaskFirestoreClient* taskCloud = RecordingTaskFirestoreClient::of(*firestore);

    arch::Shared<arch::IdentifiedArray<Area>> allAreas = SharedKey::allAreas();
    arch::Shared<arch::IdentifiedArray<Project>> allProjects = SharedKey::allProjects();
    arch::Shared<arch::IdentifiedArray<ProjectSection>> allSections = SharedKey::allSections();
    arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
    arch::Shared<UserInfo> sharedUser = SharedKey::userInfo();
    arch::Shared<PetStore> sharedPet = SharedKey::petStore();

    DataManager makeManager()
    {
        return arch::withDependencies([this](arch::DependencyValues& d) { d.set<FirestoreClientProvider>(firestore); },
                                      [] { return DataManager::make(false); });
    }

    // A second manager on the same file, as after a restart.
    DataManager reopened()
    {
        return makeManager();
    }

    // Makes every `operation` (INSERT, UPDATE or DELETE) on the table fail, as a full disk would.
    void failOn(const char* operation, const char* table, bool fail = true)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        const QByteArray name = QByteArray("fail") + operation + table;
        const QByteArray sql = fail ? "CREATE TRIGGER " + name + " BEFORE " + operation + " ON " + table
                                          + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                                    : "DROP TRIGGER " + name;
        EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }

    static QStringList idsOf(const auto& list)
    {
        QStringList ids;
        for (const auto& element : list)
            ids << element.id;
        return ids;
    }

    template <typename F>
    static bool throws(F&& body)
    {
        try {
            body();
        } catch (const std::exception&) {
            return true;
        }
        return false;
    }
};
