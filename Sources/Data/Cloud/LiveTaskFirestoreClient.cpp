#include "Data/Cloud/LiveTaskFirestoreClient.h"

#include "Data/Cloud/TaskDocument.h"
#include "Data/Cloud/WaitingFields.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/RowInserter.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Models/SharedKeys.h"
#include "Platform/Cloud/Parallel.h"

#include <QFuture>
#include <QHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include <utility>

using SDSchemaV1::SDTaskDo;

namespace {

const QString tasksCollection = QStringLiteral("tasks");
// Documents in a chunk of a pull, decoded and decrypted on one thread and
// handed to the store as one part. The store writes slower than four threads
// decode, so the pull ends when it has caught up: small chunks let it start
// soon after the decoding does.
constexpr qsizetype kChunkOfPull = 32;

bool cloudSyncIsOn() { return SharedKey::cloudSync().value(); }

QString describe(const std::exception &error) {
  if (const auto *coded = dynamic_cast<const CodedError *>(&error))
    return coded->localizedDescription();
  return QString::fromUtf8(error.what());
}

void printDecryptionFailure(const std::exception &error, const QString &id) {
  printLine(QStringLiteral("Error decrypting task: ") + describe(error) +
            QStringLiteral("\nTask id: ") + id);
}

// The stored tasks of a write of many, read in one pass, by id (the first
// record of an id is the one a look-up finds), each with whether a task of the
// write came for it.
struct StoredTasks {
  struct Entry {
    SDTaskDo record;
    bool arrived = false;
  };
  QHash<QString, Entry> byID;
  // The write's tasks came in ascending order of their ids so far: none of
  // them came for an id an earlier one inserted.
  bool ascending = true;
  QString lastID;
  // A task of the write came for an id an earlier one came for.
  bool repeated = false;

  // Notes the next task's id, in the write's order.
  void arriving(const QString &id) {
    if (ascending && !lastID.isNull() && !(lastID < id))
      ascending = false;
    lastID = id;
  }

  // Reads them; with `ids`, the ids of the records found go there in order.
  void read(sql::Connection &c, QStringList *ids = nullptr) {
    storeops::selectEach<SDTaskDo>(c, FetchDescriptor<SDTaskDo>{},
                                   [&](SDTaskDo &&row) {
                                     if (byID.contains(row.id))
                                       return;
                                     if (ids)
                                       ids->append(row.id);
                                     const QString id = row.id;
                                     byID.insert(id, Entry{std::move(row)});
                                   });
  }
};

using waitingfields::Waiting;

// Writes one task from the cloud inside a write: into the stored task of its
// id, or inserted when none is (as `made`, its record made beforehand, when
// given); nothing when the record would stay as it is.
// With `stored` (every stored task), it is looked up there, marked as arrived
// and kept up to date. Fields that our unsent writes change keep their stored
// values. Gives the task as written (taken from `arrived`), none when nothing
// was.
std::optional<TaskDo> storeOne(sql::Connection &c, StoredTasks *stored,
                               storeops::RowInserter<SDTaskDo> &inserter,
                               const Waiting &waiting, TaskDo &&arrived,
                               const SDTaskDo *made = nullptr) {
  std::optional<SDTaskDo> selected;
  const SDTaskDo *record = nullptr;
  StoredTasks::Entry *entry = nullptr;
  if (stored)
    stored->arriving(arrived.id);
  if (stored && !stored->byID.isEmpty()) {
    if (const auto found = stored->byID.find(arrived.id);
        found != stored->byID.end()) {
      entry = &*found;
      stored->repeated = stored->repeated || entry->arrived;
      entry->arrived = true;
      record = &entry->record;
    }
  }
  // Not among those read first: looked up, unless the write's order shows
  // that no earlier task of it inserted the id.
  if (!record && (!stored || !stored->ascending)) {
    selected = storeops::selectById<SDTaskDo>(c, arrived.id);
    record = selected ? &*selected : nullptr;
    if (stored && record)
      stored->repeated = true;
  }
  // Nearly always nothing of the task waits: nothing to convert nor copy.
  TaskDo task;
  const bool merging = waiting.contains(arrived.id);
  if (merging) {
    std::optional<TaskDo> mine;
    if (record)
      mine = record->toTaskDo();
    std::optional<TaskDo> merged =
        waitingfields::kept(waiting, mine, arrived, &TaskDocument::encode,
                            &TaskDocument::decode);
    if (!merged)
      return std::nullopt;
    task = std::move(*merged);
  } else {
    task = std::move(arrived);
  }
  if (record) {
    SDTaskDo now = *record;
    now.update(task);
    now.hadChanges = false;
    if (now == *record)
      return std::nullopt;
    storeops::updateById(c, task.id, now);
    if (entry)
      entry->record = std::move(now);
  } else {
    if (made && !merging)
      inserter.insert(*made);
    else
      inserter.insert(SDTaskDo(task));
  }
  return task;
}

// `unique`: no id comes twice in `written`.
void setInAllTasks(QList<TaskDo> written, bool unique = false) {
  if (written.isEmpty())
    return;
  SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo> &all) {
    // A pull into an empty store: the array made at once from the tasks.
    if (unique && all.isEmpty()) {
      arch::IdentifiedArray<TaskDo> made(std::move(written));
      all = std::move(made);
      return;
    }
    for (const TaskDo &task : std::as_const(written))
      all.set(task);
  });
}

// Stores tasks from the cloud in one job: each is looked up there (a task
// that arrived meanwhile is updated, not inserted twice), and one whose record
// would stay as it is is not written at all.
QCoro::Task<> storeFromCloud(ModelActorDatabase &database, QList<TaskDo> tasks) {
  if (tasks.isEmpty())
    co_return;
  auto job = [tasks = std::move(tasks)](sql::Connection &c) mutable {
    QList<TaskDo> written;
    storeops::write(c, [&] {
      const Waiting waiting = LocalOutbox::waiting(c, tasksCollection);
      // Many tasks (a pull): the stored records read in one pass, not looked up
      // one by one.
      std::optional<StoredTasks> stored;
      if (tasks.size() * 4 >= storeops::count<SDTaskDo>(c)) {
        stored.emplace();
        stored->read(c);
      }
      storeops::RowInserter<SDTaskDo> inserter(c);
      for (TaskDo &task : tasks)
        if (std::optional<TaskDo> kept =
                storeOne(c, stored ? &*stored : nullptr, inserter, waiting,
                         std::move(task)))
          written.append(std::move(*kept));
    });
    return written;
  };
  QList<TaskDo> written = co_await ModelActorDatabase::awaited(
      database.run<QList<TaskDo>>(std::move(job)));
  setInAllTasks(std::move(written));
}

// The decoded tasks of a pull, handed part by part to the store's thread,
// which writes them as they come while the next part is decoded.
class TaskFeed {
public:
  struct Part {
    QList<TaskDo> tasks;
    // Their records, made on the thread that decoded them; none, or one each.
    std::vector<SDTaskDo> records;
  };
  void push(QList<TaskDo> tasks) { push(Part{std::move(tasks), {}}); }
  void push(Part part) {
    const std::lock_guard lock(m_mutex);
    m_parts.push_back(std::move(part));
    m_changed.notify_one();
  }
  // Every part is in.
  void close() {
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_one();
  }
  // The pull failed: the store's thread undoes what it wrote.
  void abandon() {
    const std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_changed.notify_one();
  }
  bool isClosed() {
    const std::lock_guard lock(m_mutex);
    return m_closed;
  }
  // How many tasks the feed brings, about (none told: 0).
  void expect(qsizetype count) {
    const std::lock_guard lock(m_mutex);
    m_expected = count;
  }
  qsizetype expected() {
    const std::lock_guard lock(m_mutex);
    return m_expected;
  }
  // On the store's thread: the next part, none once all have come; throws once
  // abandoned.
  std::optional<Part> next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(
        lock, [this] { return m_abandoned || m_closed || !m_parts.empty(); });
    if (m_abandoned)
      throw std::runtime_error(
          "The pull of tasks ended before its tasks were decoded.");
    if (m_parts.empty())
      return std::nullopt;
    Part part = std::move(m_parts.front());
    m_parts.pop_front();
    return part;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Part> m_parts;
  bool m_closed = false;
  bool m_abandoned = false;
  qsizetype m_expected = 0;
};

// What the pull wrote, and the ids stored before it that no task of the pull
// came for.
struct FedStore {
  QList<TaskDo> written;
  // No id came twice.
  bool unique = true;
  QStringList notPulled;
};

// The one write of a pull, fed by `feed`: the stored tasks read first (while
// the reply is read), then each part written as it comes.
QFuture<FedStore> storeFed(const std::shared_ptr<ModelActorDatabase> &database,
                           std::shared_ptr<TaskFeed> feed) {
  return database->run<FedStore>([feed](sql::Connection &c) {
    FedStore result;
    storeops::write(c, [&] {
      const Waiting waiting = LocalOutbox::waiting(c, tasksCollection);
      StoredTasks stored;
      QStringList storedBefore;
      stored.read(c, &storedBefore);
      std::optional<storeops::RowInserter<SDTaskDo>> inserter;
      while (std::optional<TaskFeed::Part> part = feed->next()) {
        if (!inserter) {
          // By the first part the feed knows how many come.
          const qsizetype expected = feed->expected();
          result.written.reserve(expected);
          inserter.emplace(c);
        }
        const bool made = !part->records.empty();
        for (qsizetype i = 0; i < part->tasks.size(); ++i)
          if (std::optional<TaskDo> kept = storeOne(
                  c, &stored, *inserter, waiting, std::move(part->tasks[i]),
                  made ? &part->records[static_cast<size_t>(i)] : nullptr))
            result.written.append(std::move(*kept));
      }
      result.unique = !stored.repeated;
      for (const QString &id : std::as_const(storedBefore))
        if (!stored.byID.constFind(id)->arrived)
          result.notPulled.append(id);
    });
    return result;
  });
}

// The caller's step and the outbox entry of the save in one transaction; the
// entry's sequence, none when the step did not want the save. `ran` tells
// that the job was handed to the store.
cloud::DocumentStore::Storer
storerWith(const std::shared_ptr<ModelActorDatabase> &database,
           const TaskFirestoreClient::LocalStep &local, bool &ran) {
  return [database, local, &ran](const cloud::OutboxEntry &entry) {
    ran = true;
    // What the row needs: the fields as their text, the tree not copied to the
    // store's thread (nor freed there).
    cloud::OutboxEntry row;
    row.owner = entry.owner;
    row.kind = entry.kind;
    row.collection = entry.collection;
    row.documentID = entry.documentID;
    row.mask = entry.mask;
    row.restFields = entry.restFields.isEmpty()
                         ? cloud::fieldsToRestJson(entry.fields)
                         : entry.restFields;
    return database->run<std::optional<cloud::OutboxEntry>>(
        [local, entry = std::move(row)](sql::Connection &c) mutable {
          return storeops::write(
              c, [&]() -> std::optional<cloud::OutboxEntry> {
                if (!local(c))
                  return std::nullopt;
                LocalOutbox::store(c, entry);
                return entry;
              });
        });
  };
}

// Abandons the feed unless it was closed (a failure, or the pull's end before
// its time).
struct FeedGuard {
  std::shared_ptr<TaskFeed> feed;
  ~FeedGuard() {
    if (feed && !feed->isClosed())
      feed->abandon();
  }
};

// The same for a listener, which goes on after a failed write.
QCoro::Task<> storeOrLog(ModelActorDatabase &database, QList<TaskDo> tasks) {
  try {
    co_await storeFromCloud(database, std::move(tasks));
  } catch (const std::exception &error) {
    printLine(QStringLiteral("Error saving tasks from the cloud: ") +
              describe(error));
  }
}

} // namespace

LiveTaskFirestoreClient::LiveTaskFirestoreClient(
    std::shared_ptr<cloud::DocumentStore> store, CloudAccount account,
    LocalDatabase localDatabase, std::shared_ptr<LocalOutbox> outbox)
    : m_store(std::move(store)), m_account(std::move(account)),
      m_localDatabase(std::move(localDatabase)), m_outbox(std::move(outbox)) {
  if (m_outbox && m_store->outbox() != m_outbox)
    throw std::invalid_argument("The local outbox is not the document store's");
}

LiveTaskFirestoreClient::~LiveTaskFirestoreClient() { removeListener(); }

QCoro::Task<QString> LiveTaskFirestoreClient::ownerID() {
  cloud::CloudCredentials credentials;
  if (m_account.credentials)
    credentials = co_await m_account.credentials(false);
  if (!credentials.isValid())
    throw cloud::DocumentStoreError(
        cloud::DocumentStoreError::Code::notSignedIn,
        QStringLiteral("Nobody is signed in; nothing was sent."));
  co_return credentials.userID;
}

QCoro::Task<std::optional<QString>> LiveTaskFirestoreClient::recoveryCode() {
  // No co_await inside a conditional expression: g++ 12 mishandles its
  // temporaries.
  std::optional<QString> code;
  if (m_account.recoveryCode)
    code = co_await m_account.recoveryCode();
  co_return code;
}

QCoro::Task<cloud::FieldMap> LiveTaskFirestoreClient::documentOf(TaskDo task) {
  const QString owner = co_await ownerID();
  task.userID = owner;
  const std::optional<QString> code = co_await recoveryCode();
  if (!code)
    throw TaskFirestoreClientError();
  if (!task.isEncrypted)
    task.encrypt(
        *code); // both fields or neither; the caller's value keeps its text
  co_return TaskDocument::encode(task);
}

cloud::OutboxEntry LiveTaskFirestoreClient::entryOf(TaskDo task,
                                                   const QString &owner,
                                                   const QString &code) {
  task.userID = owner;
  if (!task.isEncrypted)
    task.encrypt(code);
  cloud::OutboxEntry entry;
  entry.kind = cloud::OutboxEntry::Kind::set;
  entry.collection = tasksCollection;
  entry.documentID = task.id;
  entry.fields = TaskDocument::encode(task);
  return entry;
}

QCoro::Task<> LiveTaskFirestoreClient::saveTask(TaskDo task) {
  if (!cloudSyncIsOn())
    co_return;
  const QString id = task.id;
  cloud::FieldMap fields = co_await documentOf(std::move(task));
  co_await m_store->setDocument(tasksCollection, id, std::move(fields));
}

QCoro::Task<bool> LiveTaskFirestoreClient::saveTaskAlong(
    TaskDo task, std::shared_ptr<ModelActorDatabase> database, LocalStep local,
    std::function<void()> onStored) {
  if (!cloudSyncIsOn() || !m_outbox || m_outbox->home() != database)
    co_return co_await TaskFirestoreClient::saveTaskAlong(
        std::move(task), std::move(database), std::move(local),
        std::move(onStored));
  bool stored = false;
  bool stepRan = false;
  std::exception_ptr failure;
  try {
    const QString id = task.id;
    cloud::FieldMap fields = co_await documentOf(std::move(task));
    stored = co_await m_store->setDocumentWith(
        tasksCollection, id, std::move(fields),
        storerWith(database, local, stepRan));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !stepRan) {
    // Nothing stored for the cloud (nobody signed in, no recovery code):
    // as saveTask after the local writes, those stay and the failure is passed
    // on.
    stored = co_await runLocalStep(std::move(database), std::move(local));
    if (stored && onStored)
      onStored();
    if (stored)
      std::rethrow_exception(failure);
    co_return false;
  }
  if (failure)
    std::rethrow_exception(failure);
  if (stored && onStored)
    onStored();
  co_return stored;
}

QCoro::Task<> LiveTaskFirestoreClient::deleteTask(QString id) {
  if (!cloudSyncIsOn())
    co_return;
  try {
    co_await ownerID();
    // By the document id, which is the task id: the delete waits in the
    // outbox while offline instead of needing a query first.
    co_await m_store->deleteDocument(tasksCollection, id);
  } catch (const std::exception &error) {
    printLine(QStringLiteral("Error deleting task: ") + describe(error));
  }
}

QCoro::Task<LiveTaskFirestoreClient::Fetched> LiveTaskFirestoreClient::read() {
  const QString owner = co_await ownerID();
  cloud::Query query{
      tasksCollection,
      {{QStringLiteral("userID"), cloud::FieldValue::fromText(owner)}}};
  Fetched fetched;
  fetched.snapshot = co_await m_store->getDocuments(std::move(query), false);
  fetched.owner = owner;
  const std::optional<QString> code = co_await recoveryCode();
  if (!code)
    throw TaskFirestoreClientError();
  fetched.code = *code;
  for (const cloud::DocumentChange &change :
       std::as_const(fetched.snapshot.changes)) {
    if (change.hasPendingWrites)
      fetched.pending.insert(change.document.id);
  }
  co_return fetched;
}

void LiveTaskFirestoreClient::decode(
    Fetched &fetched, const std::function<void(QList<TaskDo>)> &takePart) {
  // The changes list the documents only when some carry a write of ours.
  const cloud::QuerySnapshot &snapshot = fetched.snapshot;
  const bool listed = !snapshot.changes.isEmpty();
  const qsizetype count =
      listed ? snapshot.changes.size() : snapshot.documents.size();
  auto fieldsAt = [&](qsizetype i) -> const cloud::FieldMap & {
    return listed ? snapshot.changes[i].document.fields
                  : snapshot.documents[i].fields;
  };
  // In windows (a large pull is not held twice), each in chunks decoded and
  // decrypted on several threads; a chunk is handed on (in the snapshot's
  // order, what is printed too) as soon as it and those before it are done,
  // while the later ones are decoded. The first failure to decode is thrown.
  constexpr qsizetype windowSize = 4096;
  for (qsizetype from = 0; from < count; from += windowSize) {
    const qsizetype to = std::min(count, from + windowSize);
    std::vector<TaskDo> decoded(static_cast<size_t>(to - from));
    std::vector<std::exception_ptr> failures(decoded.size());
    cloud::forEachChunkInOrder(
        to - from, kChunkOfPull,
        [&](qsizetype begin, qsizetype end) {
          for (qsizetype i = begin; i < end; ++i) {
            TaskDo &task = decoded[static_cast<size_t>(i)];
            task = TaskDocument::decode(fieldsAt(from + i));
            if (!task.isEncrypted)
              continue;
            try {
              task.decrypt(fetched.code);
            } catch (...) {
              failures[static_cast<size_t>(i)] = std::current_exception();
            }
          }
        },
        [&](qsizetype begin, qsizetype end) {
          QList<TaskDo> part;
          part.reserve(end - begin);
          for (qsizetype i = begin; i < end; ++i) {
            TaskDo &task = decoded[static_cast<size_t>(i)];
            if (const std::exception_ptr failure =
                    failures[static_cast<size_t>(i)]) {
              try {
                std::rethrow_exception(failure);
              } catch (const std::exception &error) {
                printDecryptionFailure(error, task.id);
              }
              fetched.undecryptable.insert(task.id);
              continue;
            }
            part.append(std::move(task));
          }
          takePart(std::move(part));
        });
  }
}

QCoro::Task<QList<TaskDo>> LiveTaskFirestoreClient::fetchTasks() {
  if (!cloudSyncIsOn())
    co_return QList<TaskDo>();
  Fetched fetched = co_await read();
  QList<TaskDo> tasks;
  decode(fetched,
         [&tasks](QList<TaskDo> part) { tasks.append(std::move(part)); });
  co_return tasks;
}

QCoro::Task<> LiveTaskFirestoreClient::syncTasks() {
  if (!cloudSyncIsOn())
    co_return;
  printLine(QStringLiteral("Task sync called"));
  m_pulled.reset();
  Fetched fetched;
  fetched.owner = co_await ownerID();
  {
    const std::optional<QString> code = co_await recoveryCode();
    if (!code)
      throw TaskFirestoreClientError();
    fetched.code = *code;
  }
  const std::shared_ptr<ModelActorDatabase> database = m_localDatabase();

  // The store writes each decoded part while the next is decoded, all in one
  // transaction: a part that fails to decode leaves the store as it was.
  auto feed = std::make_shared<TaskFeed>();
  std::optional<QFuture<FedStore>> storing;
  {
    // A failure (to read, or to decode) is the one passed on; the write is
    // undone behind it.
    const FeedGuard guard{feed};
    // Each part of the reply decoded and decrypted as it is read, its tasks
    // handed to the store in the reply's order (those that do not decrypt
    // are printed and noted instead).
    std::vector<TaskDo> decoded;
    std::vector<SDTaskDo> records;
    std::vector<std::exception_ptr> failures;
    std::vector<char> present;
    cloud::DocumentStore::PartReader reader;
    // The store's job starts once the reply is in, while it is scanned.
    reader.arrived = [&] {
      storing = storeFed(database, feed);
    };
    reader.start = [&](qsizetype results) {
      decoded.resize(static_cast<size_t>(results));
      records.resize(static_cast<size_t>(results));
      failures.resize(static_cast<size_t>(results));
      present.assign(static_cast<size_t>(results), 0);
      feed->expect(results);
    };
    reader.work = [&](qsizetype begin, qsizetype end,
                      const std::vector<std::optional<cloud::Document>>
                          &documents) {
      for (auto i = static_cast<size_t>(begin); i < static_cast<size_t>(end);
           ++i) {
        if (!documents[i])
          continue;
        present[i] = 1;
        decoded[i] = TaskDocument::decode(documents[i]->fields);
        if (decoded[i].isEncrypted) {
          try {
            decoded[i].decrypt(fetched.code);
          } catch (...) {
            failures[i] = std::current_exception();
            continue;
          }
        }
        // The record a new task is inserted as, made here rather than on the
        // store's thread, which the pull waits for.
        records[i] = SDTaskDo(decoded[i]);
      }
    };
    reader.take = [&](qsizetype begin, qsizetype end) {
      TaskFeed::Part part;
      part.tasks.reserve(end - begin);
      part.records.reserve(static_cast<size_t>(end - begin));
      for (auto i = static_cast<size_t>(begin); i < static_cast<size_t>(end);
           ++i) {
        if (!present[i])
          continue;
        if (failures[i]) {
          try {
            std::rethrow_exception(failures[i]);
          } catch (const std::exception &error) {
            printDecryptionFailure(error, decoded[i].id);
          }
          fetched.undecryptable.insert(decoded[i].id);
          continue;
        }
        part.tasks.append(std::move(decoded[i]));
        part.records.push_back(std::move(records[i]));
      }
      feed->push(std::move(part));
    };
    cloud::Query query{
        tasksCollection,
        {{QStringLiteral("userID"), cloud::FieldValue::fromText(fetched.owner)}}};
    cloud::DocumentStore::PartedRead read = co_await m_store->getDocumentsInParts(
        std::move(query), std::move(reader), kChunkOfPull);
    fetched.snapshot = std::move(read.snapshot);
    if (!storing)
      storing = storeFed(database, feed);
    if (!read.handedOn) {
      // Read whole (writes of ours lie over it): decoded from the snapshot.
      for (const cloud::DocumentChange &change :
           std::as_const(fetched.snapshot.changes)) {
        if (change.hasPendingWrites)
          fetched.pending.insert(change.document.id);
      }
      feed->expect(std::max(fetched.snapshot.documents.size(),
                            fetched.snapshot.changes.size()));
      decode(fetched, [&](QList<TaskDo> part) { feed->push(std::move(part)); });
    }
    feed->close();
  }
  FedStore stored = co_await ModelActorDatabase::awaited(std::move(*storing));
  setInAllTasks(std::move(stored.written), stored.unique);

  for (const QString &id : stored.notPulled) {
    // A task the cloud does not show is deleted, unless a write of it
    // still waits in the outbox (the outbox, not the task's hadChanges
    // flag, knows what was not yet sent) or its document could not be
    // read: both stay.
    if (fetched.undecryptable.contains(id)) {
      printLine(QStringLiteral(
                    "Kept local task whose document cannot be decrypted: ") +
                id);
      continue;
    }
    if (fetched.pending.contains(id)) {
      printLine(QStringLiteral("Kept local task with unsent changes: ") + id);
      continue;
    }
    co_await database->deleteTask(id);
    SharedKey::allTasks().withLock(
        [&id](arch::IdentifiedArray<TaskDo> &tasks) { tasks.remove(id); });
  }
  // The local store now holds what the read found (tasks that do not
  // decrypt, or carry our unsent writes, a listener skips as well).
  m_pulled = std::move(fetched.snapshot);
  m_pulledOwner = fetched.owner;
  printLine(QStringLiteral("Task sync ended"));
}

QCoro::Task<> LiveTaskFirestoreClient::addListener() {
  if (!cloudSyncIsOn())
    co_return;
  // One listener at a time: a second attachment replaces the first.
  removeListener();
  const QString owner = co_await ownerID();
  cloud::Query query{
      tasksCollection,
      {{QStringLiteral("userID"), cloud::FieldValue::fromText(owner)}}};
  auto onSnapshot = [this](cloud::QuerySnapshot snapshot) {
    return apply(std::move(snapshot));
  };
  auto onError = [](const cloud::DocumentStoreError &error) {
    printLine(QStringLiteral("Error fetching tasks: ") +
              error.localizedDescription());
  };
  // Right after a pull, the listener starts from what it read: a first
  // snapshot of every document would only find them in step.
  std::optional<cloud::QuerySnapshot> pulled =
      std::exchange(m_pulled, std::nullopt);
  if (m_pulledOwner != owner)
    pulled.reset();
  m_registration =
      m_store->addSnapshotListener(std::move(query), std::move(onSnapshot),
                                   std::move(onError), std::move(pulled));
}

void LiveTaskFirestoreClient::removeListener() {
  if (m_registration) {
    m_registration->remove();
    m_registration.reset();
  }
}

QCoro::Task<> LiveTaskFirestoreClient::apply(cloud::QuerySnapshot snapshot) {
  // The changes of a snapshot are applied in order; the store awaits this
  // before it polls again, so snapshots keep their order too. Additions and
  // modifications in a row are written in one job (a first snapshot lists
  // every document), a removal ends the row.
  const std::shared_ptr<ModelActorDatabase> database = m_localDatabase();
  std::optional<QString> code;
  bool codeRead = false;
  QList<TaskDo> arrived;
  for (const cloud::DocumentChange &change : snapshot.changes) {
    // A document with a write of ours not yet accepted still brings the
    // fields that write leaves alone (the store keeps the ones it changes).
    TaskDo task;
    try {
      task = TaskDocument::decode(change.document.fields);
    } catch (const std::exception &) {
      printLine(
          QStringLiteral("Skipped a task document that does not decode: ") +
          change.document.id);
      continue;
    }
    if (!codeRead) {
      code = co_await recoveryCode();
      codeRead = true;
    }
    if (!code || !task.isEncrypted)
      continue;
    try {
      task.decrypt(*code);
    } catch (const std::exception &error) {
      printDecryptionFailure(error, task.id);
      continue;
    }
    switch (change.kind) {
    case cloud::DocumentChange::Kind::added:
      printLine(QStringLiteral("New task: ") + task.id);
      arrived.append(std::move(task));
      break;
    case cloud::DocumentChange::Kind::modified:
      printLine(QStringLiteral("Modified task: ") + task.id);
      arrived.append(std::move(task));
      break;
    case cloud::DocumentChange::Kind::removed: {
      QList<TaskDo> before = std::move(arrived);
      arrived = QList<TaskDo>();
      co_await storeOrLog(*database, std::move(before));
      printLine(QStringLiteral("Deleted task: ") + task.id);
      try {
        co_await database->deleteTask(task.id);
      } catch (const std::exception &error) {
        printLine(QStringLiteral("Error deleting task: ") + describe(error));
        break;
      }
      const QString id = task.id;
      SharedKey::allTasks().withLock(
          [&id](arch::IdentifiedArray<TaskDo> &tasks) { tasks.remove(id); });
      break;
    }
    }
  }
  co_await storeOrLog(*database, std::move(arrived));
}
