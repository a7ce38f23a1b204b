/*
 * Runs a local change and gets what it changed to the cloud, in one of two ways. When the given
 * database also holds the outbox, a user is signed in and the needed code is known, the step and
 * the outbox rows built from its result are committed in one transaction, so neither is kept
 * without the other. Otherwise the step is committed alone and its records are then saved one by
 * one through the collection clients. Whatever has to be awaited is gathered before the
 * transaction starts, and the step's result comes back through a shared slot.
 */
#include "Data/Cloud/FirestoreClient.h"

#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/LivePetFirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/LiveUserInfoFirestoreClient.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Data/Cloud/TaskDocument.h"
#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDPetStore.h"
#include "Data/LocalStore/Schema/SDUserInfo.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Models/BuiltInRecords.h"
#include "Models/SharedKeys.h"

#include <algorithm>
#include <exception>

namespace {

using Slot = std::shared_ptr<std::optional<CloudWrites>>;

// What the documents need that is read off the store's thread.
struct Makings {
    // When false, only the pet store and the user record get outbox rows.
    bool synced = false; // cloud sync is on
    QString code;       // the recovery code that encrypts the tasks
    std::optional<QString> encryptedCode;
};

// Runs the step in a transaction without outbox rows. The future gives whether anything changed;
// the writes themselves are left in the slot.
QFuture<bool> commitAlone(ModelActorDatabase& database, CloudStep step, Slot slot)
{
    return database.run<bool>([step = std::move(step), slot](sql::Connection& c) {
        *slot = storeops::write(c, [&] { return step(c); });
        return slot->has_value();
    });
}

// Builds a set entry without a mask, which stands for the whole document; changeOf adds the mask
// when only some fields changed.
cloud::OutboxEntry set(const char* collection, const QString& id, cloud::FieldMap fields)
{
    cloud::OutboxEntry entry;
    entry.kind = cloud::OutboxEntry::Kind::set;
    entry.collection = QString::fromLatin1(collection);
    entry.documentID = id;
    entry.fields = std::move(fields);
    return entry;
}

// The fields of a document that a change touched: those whose values differ
// and those only one side has, with the ones that say whose and what the
// document is. Both sides plain, with the same owner.
QStringList changedFields(const cloud::FieldMap& before, const cloud::FieldMap& after)
{
    // These three are in the mask even when equal on both sides, so a partial write still says
    // whose the document is and whether its fields are encrypted.
    QStringList mask{QStringLiteral("id"), QStringLiteral("isEncrypted"), QStringLiteral("userID")};
    auto note = [&mask](const QString& key) {
        if (!mask.contains(key))
            mask.append(key);
    };
    for (const auto& [key, value] : after) {
        const auto earlier = before.find(key);
        if (earlier == before.end() || !(earlier->second == value))
            note(key);
    }
    // Fields the change dropped are named as well. With title "A" and a note before, title "B" and
    // no note after, the mask ends as id, isEncrypted, userID, title, note.
    for (const auto& [key, value] : before)
        if (!after.count(key))
            note(key);
    return mask;
}

// The write of a record the step changed: only the fields it touched when
// the record was stored before the step (and so, nearly always, sent), the
// whole document for a new one. `encode` gives the plain document.
template <typename Record, typename Stored, typename Encode>
cloud::OutboxEntry changeOf(const storeops::Recording& recording, const Record& after, Encode encode,
                            const std::function<Record(const Stored&)>& valueOf, cloud::OutboxEntry whole,
                            const QString& owner)
{
    // Gives the record as it was before the step, which works only because the recording was begun
    // before the step ran.
    const Stored* earlier = recording.before<Stored>(after.id);
    if (!earlier)
        return whole;
    // The comparison is made on plain copies, while `whole` already holds the encrypted fields.
    // Only field names pass from one to the other, so the mask does not depend on how the same
    // text encrypts twice.
    Record before = valueOf(*earlier);
    Record now = after;
    // Owner and encryption flag are made equal on both sides, so that a locally stored record with
    // another owner or flag does not look changed for that reason alone.
    before.userID = owner;
    now.userID = owner;
    before.isEncrypted = now.isEncrypted = false;
    whole.mask = changedFields(encode(before), encode(now));
    return whole;
}

// The leaf paths whose values differ between two documents, or that one lacks.
QStringList changedLeaves(const cloud::FieldMap& before, const cloud::FieldMap& after)
{
    // Works like changedFields but on paths inside nested maps, so changing one nested value does
    // not put its neighbours in the mask, where they could overwrite what another device wrote.
    QStringList changed{QStringLiteral("id"), QStringLiteral("userID")};
    auto note = [&changed](const QString& path) {
        if (!changed.contains(path))
            changed.append(path);
    };
    for (const QString& path : cloud::leafPaths(after)) {
        const cloud::FieldValue* earlier = cloud::fieldAt(before, path);
        if (!earlier || !(*earlier == *cloud::fieldAt(after, path)))
            note(path);
    }
    for (const QString& path : cloud::leafPaths(before))
        if (!cloud::fieldAt(after, path))
            note(path);
    return changed;
}

// A record with a counter as the cloud must see its change: the fields it
// changed, and what it added to the counter (so that what two devices add
// both count); a record not stored before goes whole.
void countChange(cloud::OutboxEntry& entry, const cloud::FieldMap& before, const QString& counter)
{
    // A counter missing on either side counts as 0, so the first value of a new counter is sent as
    // an increment of that value.
    const cloud::FieldValue* was = cloud::fieldAt(before, counter);
    const cloud::FieldValue* now = cloud::fieldAt(entry.fields, counter);
    entry.mask = changedLeaves(before, entry.fields);
    // The counter must not be in the mask too, or its absolute value would be written beside the
    // increment. For example, 10 coins locally raised to 15 are sent as +5; if another device has
    // added 3 meanwhile, the cloud ends at 18, not 15.
    entry.mask.removeAll(counter);
    entry.increments = {{counter, (now ? now->integerValue() : 0) - (was ? was->integerValue() : 0)}};
}

// The step and the outbox rows of what it gives, in one transaction.
QFuture<QList<cloud::OutboxEntry>> commitWith(ModelActorDatabase& database, CloudStep step, Slot slot,
                                              Makings makings, QString owner)
{
    // The lambda owns all it needs, since it runs on the store's thread after this function has
    // returned.
    return database.run<QList<cloud::OutboxEntry>>(
        [step = std::move(step), slot, makings = std::move(makings), owner = std::move(owner)](sql::Connection& c) {
            return storeops::write(c, [&] {
                QList<cloud::OutboxEntry> entries;
                // Must be constructed before the step runs: the before() lookups below need the
                // values the step is about to replace.
                storeops::Recording recording;
                *slot = step(c);
                // Nothing changed, so no rows are stored; the empty slot tells writeAlong the
                // same.
                if (!*slot)
                    return entries;
                const CloudWrites& writes = **slot;
                if (writes.petStore) {
                    // Without an earlier pet store this entry stays as built, with no mask and no
                    // increment added here.
                    cloud::OutboxEntry entry = LivePetFirestoreClient::entryOf(*writes.petStore, owner);
                    if (const auto* earlier = recording.before<SDSchemaV1::SDPetStore>(writes.petStore->id))
                        countChange(entry, LivePetFirestoreClient::entryOf(earlier->toPetStore(), owner).fields,
                                    QStringLiteral("userCoins"));
                    entries.append(std::move(entry));
                }
                if (writes.userInfo) {
                    cloud::OutboxEntry entry
                        = LiveUserInfoFirestoreClient::entryOf(*writes.userInfo, owner, makings.encryptedCode);
                    // Unlike the pet store, the user record is sent with an increment even when it
                    // is new here: a first record with 4 completed tasks adds 4 to whatever the
                    // cloud has.
                    const auto* earlier = recording.before<SDSchemaV1::SDUserInfo>(writes.userInfo->id);
                    // A record made here counts from nothing; the cloud's may hold more.
                    cloud::FieldMap before;
                    // The same encrypted code is given to both sides, so it does not by itself
                    // show up as a change.
                    if (earlier)
                        before = LiveUserInfoFirestoreClient::entryOf(earlier->toUserInfo(), owner,
                                                                      makings.encryptedCode)
                                     .fields;
                    // Still a merge: fields it leaves out keep what the document holds.
                    countChange(entry, before, QStringLiteral("completedTasks"));
                    // A new record names all its own leaves, which makes the write a merge rather
                    // than a replacement of the document.
                    if (!earlier)
                        entry.mask = cloud::leafPaths(entry.fields);
                    // Needed for the new record, whose mask was just rebuilt from all leaves and
                    // so names the counter again.
                    entry.mask.removeAll(QStringLiteral("completedTasks"));
                    entries.append(std::move(entry));
                }
                if (makings.synced) {
                    // Removal entries carry only the collection and the id; they need neither
                    // fields nor a mask.
                    auto removals = [&entries](const char* collection, const QStringList& ids) {
                        for (const QString& id : ids) {
                            cloud::OutboxEntry removal;
                            removal.kind = cloud::OutboxEntry::Kind::remove;
                            removal.collection = QString::fromLatin1(collection);
                            removal.documentID = id;
                            entries.append(std::move(removal));
                        }
                    };
                    // Parents before children, children's removals before their parents'.
                    for (Area area : writes.areas) {
                        if (area.id == builtin::noAreaID)
                            continue;
                        // Kept before the owner is set and the text encrypted, because changeOf
                        // compares plain records. Projects and sections below do the same.
                        const Area plain = area;
                        area.userID = owner;
                        area.encrypt(makings.code);
                        entries.append(changeOf<Area, SDSchemaV1::SDArea>(
                            recording, plain, &LiveAreaFirestoreClient::encode,
                            [](const SDSchemaV1::SDArea& stored) { return stored.toArea(); },
                            set("areas", area.id, LiveAreaFirestoreClient::encode(area)), owner));
                    }
                    for (Project project : writes.projects) {
                        // Skipped before any entry is made, so a change to a built-in project
                        // stays local.
                        if (builtin::isBuiltInProject(project.id))
                            continue;
                        const Project plain = project;
                        project.userID = owner;
                        project.encrypt(makings.code);
                        entries.append(changeOf<Project, SDSchemaV1::SDProject>(
                            recording, plain, &LiveProjectFirestoreClient::encode,
                            [](const SDSchemaV1::SDProject& stored) { return stored.toProject(); },
                            set("projects", project.id, LiveProjectFirestoreClient::encode(project)), owner));
                    }
                    for (ProjectSection section : writes.sections) {
                        const ProjectSection plain = section;
                        section.userID = owner;
                        section.encrypt(makings.code);
                        entries.append(changeOf<ProjectSection, SDSchemaV1::SDProjectSection>(
                            recording, plain, &LiveProjectSectionFirestoreClient::encode,
                            [](const SDSchemaV1::SDProjectSection& stored) { return stored.toProjectSection(); },
                            set("projectSections", section.id, LiveProjectSectionFirestoreClient::encode(section)),
                            owner));
                    }
                    // Tasks need no plain copy: entryOf builds the cloud entry from the code, and
                    // the task itself is still there to compare.
                    for (const TaskDo& task : writes.tasks)
                        entries.append(changeOf<TaskDo, SDSchemaV1::SDTaskDo>(
                            recording, task, &TaskDocument::encode,
                            [](const SDSchemaV1::SDTaskDo& stored) { return stored.toTaskDo(); },
                            LiveTaskFirestoreClient::entryOf(task, owner, makings.code), owner));
                    // The ids go out in the order tasks, sections, projects, areas, the reverse of
                    // the saves above.
                    removals("tasks", writes.removedTasks);
                    removals("projectSections", writes.removedSections);
                    // The list is copied because the writes are const here, and the built-in ids
                    // are then dropped from the copy.
                    QStringList projects = writes.removedProjects;
                    projects.removeIf([](const QString& id) { return builtin::isBuiltInProject(id); });
                    removals("projects", projects);
                    removals("areas", writes.removedAreas);
                }
                // Counters go in one commit with what they count, or not at all.
                const bool grouped = entries.size() > 1
                    && std::any_of(entries.cbegin(), entries.cend(),
                                   [](const cloud::OutboxEntry& entry) { return entry.hasIncrements(); });
                // Completing a task may give two entries, the task and the user record with
                // completedTasks +1, and these are grouped. A single entry with an increment is a
                // commit of its own already and stays ungrouped.
                for (cloud::OutboxEntry& entry : entries) {
                    entry.owner = owner;
                    entry.group = grouped ? -1 : 0; // named once stored
                    // Made from the final fields, after encryption and after all masks are
                    // settled, so that the stored row holds what is to be sent.
                    entry.restFields = cloud::fieldsToRestJson(entry.fields);
                    LocalOutbox::store(c, entry);
                }
                // Comes after the loop because the group can only be named once its rows are
                // stored, and inside the transaction so that no row is committed with the
                // placeholder -1.
                if (grouped)
                    LocalOutbox::regroup(c, entries);
                return entries;
            });
        });
}

} // namespace

// Gives the step's writes, or none when it changed nothing. onStored is called only after the
// local commit, and not at all for an empty result.
QCoro::Task<std::optional<CloudWrites>> FirestoreClient::writeAlong(std::shared_ptr<ModelActorDatabase> database,
                                                                    CloudStep step,
                                                                    std::function<void(const CloudWrites&)> onStored,
                                                                    bool withUserRecord)
{
    // Shared, so that it outlives whichever of the transaction's lambda and this coroutine ends
    // first.
    const auto slot = std::make_shared<std::optional<CloudWrites>>();
    // The outbox rows are committed by `database`: only in the outbox's own
    // store (a store of another file has none of the cloud's).
    if (m_live && m_live->tasks->localOutbox()->home() == database) {
        // Own references keep the clients and the store alive across the awaits below, even if
        // m_live is replaced meanwhile.
        const std::shared_ptr<LiveTaskFirestoreClient> tasks = m_live->tasks;
        const std::shared_ptr<LiveUserInfoFirestoreClient> users = m_live->users;
        const std::shared_ptr<cloud::DocumentStore> store = tasks->store();
        Makings makings;
        // Read once, so that the code lookup and the rows made later go by the same answer.
        makings.synced = SharedKey::cloudSync().value();
        const QString owner = co_await users->documents().ownerIDIfSignedIn();
        std::optional<QString> code;
        // Not asked for while sync is off, as only areas, projects, sections and tasks are
        // encrypted with it.
        if (!owner.isEmpty() && makings.synced && tasks->account().recoveryCode)
            code = co_await tasks->account().recoveryCode();
        // Without them nothing can be made for the cloud: the step alone, below.
        if (!owner.isEmpty() && (!makings.synced || code)) {
            makings.code = code.value_or(QString());
            // Left unset when the caller does not ask for the user record.
            if (withUserRecord)
                makings.encryptedCode = co_await users->encryptedRecoveryCode(owner);
            // Tells whether the step was handed to the database. A failure before that leaves the
            // step unrun, so it may be run below; after it, the step must not be run a second
            // time.
            bool handed = false;
            std::exception_ptr failure;
            try {
                // Named: g++ 12 mishandles temporaries inside co_await.
                bool* handedOver = &handed;
                // Raw pointers are enough here: `database` and `handed` live in this coroutine's
                // frame, which waits until writeWith is done.
                ModelActorDatabase* db = database.get();
                // The step is copied, not moved, because the way without the outbox still needs it
                // if the storer is never called.
                cloud::DocumentStore::BatchStorer storer = [db, handedOver, step, slot,
                                                            makings](const QString& signedIn) {
                    *handedOver = true;
                    // The rows get the owner that the store passes at this moment, not the one
                    // read earlier.
                    return commitWith(*db, step, slot, makings, signedIn);
                };
                co_await store->writeWith(std::move(storer));
            } catch (...) {
                // Kept for later, since C++ does not allow co_await inside a catch handler and the
                // fallback has to await.
                failure = std::current_exception();
            }
            if (failure && handed)
                std::rethrow_exception(failure); // the transaction was undone: nothing is kept
            if (!failure) {
                if (*slot && onStored)
                    onStored(**slot);
                co_return *slot;
            }
            // Signed out meanwhile: as below.
        }
    }

    // Reached without a live cloud, with another store, when signed out, or when sync is on but no
    // code is known.
    if (!co_await ModelActorDatabase::awaited(commitAlone(*database, step, slot)))
        co_return std::nullopt;
    // Copied out of the slot, then reported before any client is called, so the local side learns
    // of the change even if a save fails.
    const CloudWrites writes = **slot;
    if (onStored)
        onStored(writes);
    // Every save is tried; the first failure is passed on after them.
    std::exception_ptr failure;
    // Must be called from inside a catch block, where current_exception gives the error being
    // handled. If the pet store and a task both fail, the pet store's error is the one passed on.
    auto keep = [&failure] {
        if (!failure)
            failure = std::current_exception();
    };
    if (writes.petStore) {
        try {
            co_await petClient->savePetStore(*writes.petStore);
        } catch (...) {
            keep();
        }
    }
    if (writes.userInfo) {
        try {
            co_await userClient->saveUserInfo(*writes.userInfo);
        } catch (...) {
            keep();
        }
    }
    // Parents are saved before their children here too: areas, projects, sections, then tasks.
    for (const Area& area : writes.areas) {
        try {
            co_await areaClient->saveArea(area);
        } catch (...) {
            keep();
        }
    }
    for (const Project& project : writes.projects) {
        try {
            co_await projectClient->saveProject(project);
        } catch (...) {
            keep();
        }
    }
    for (const ProjectSection& section : writes.sections) {
        try {
            co_await projectSectionClient->saveSection(section);
        } catch (...) {
            keep();
        }
    }
    for (const TaskDo& task : writes.tasks) {
        try {
            co_await taskClient->saveTask(task);
        } catch (...) {
            keep();
        }
    }
    // The deletions log their own failures.
    for (const QString& id : writes.removedTasks)
        co_await taskClient->deleteTask(id);
    // Deletions also keep the order of the outbox way, with children before parents.
    for (const QString& id : writes.removedSections)
        co_await projectSectionClient->deleteSection(id);
    for (const QString& id : writes.removedProjects)
        co_await projectClient->deleteProject(id);
    for (const QString& id : writes.removedAreas)
        co_await areaClient->deleteArea(id);
    // Here a throw does not mean the change was undone: the step was committed long before, and
    // only the cloud save failed. When the outbox transaction fails, by contrast, nothing is kept.
    if (failure)
        std::rethrow_exception(failure);
    co_return writes;
}
