#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/PackedTexts.h"
#include "Data/LocalStore/Database/TaskReaders.h"

#include <QHash>
#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

using namespace SDSchemaV1;

namespace {

template <typename M>
FetchDescriptor<M> described(std::optional<Predicate<M>> predicate, bool sortByIndex)
{
    FetchDescriptor<M> d;
    d.predicate = std::move(predicate);
    d.sortByIndex = sortByIndex;
    return d;
}

template <typename M>
FetchDescriptor<M> byID(const QString& id, bool sortByIndex)
{
    auto d = described<M>(Predicate<M>::equals(&M::id, id), sortByIndex);
    d.fetchLimit = 1;
    return d;
}

template <typename M, typename Convert>
auto firstConverted(sql::Connection& c, const FetchDescriptor<M>& d, Convert convert)
{
    const auto rows = storeops::select<M>(c, d);
    using V = decltype(convert(rows.first()));
    return rows.isEmpty() ? std::optional<V>() : std::optional<V>(convert(rows.first()));
}

// A task's row, its project and section ids shared with the other rows read.
SDTaskDo readTaskRow(const sql::Statement& statement, storeops::TextSharing& sharing)
{
    return stored::readRowSharing<SDTaskDo>(
        statement, [&](const sql::Statement& s, int column) { return sharing.text(s, column); }, &SDTaskDo::projectID,
        &SDTaskDo::sectionID, &SDTaskDo::beforeDoneProjectID, &SDTaskDo::beforeDoneSectionID);
}

// Converts while reading, so that the records and the values are not held together.
template <typename M, typename Convert>
auto allConverted(sql::Connection& c, const FetchDescriptor<M>& d, Convert convert)
{
    QList<decltype(convert(std::declval<M>()))> values;
    // A whole table is counted first so the list is allocated once, at its size.
    if (!d.predicate)
        values.reserve(storeops::count<M>(c));
    if constexpr (std::is_same_v<M, SDTaskDo>) {
        storeops::TextSharing sharing;
        storeops::selectEachRow<M>(c, d, [&](const sql::Statement& statement) {
            values.append(convert(readTaskRow(statement, sharing)));
        });
    } else {
        storeops::selectEach<M>(c, d, [&](M&& row) { values.append(convert(std::move(row))); });
    }
    return values;
}

// Copies the value into the record with its id and sets the flag; false when missing.
template <typename M, typename V>
bool updateFirst(sql::Connection& c, const V& value, bool hadChanges, bool sortByIndex)
{
    return storeops::write(c, [&] {
        auto rows = storeops::select<M>(c, byID<M>(value.id, sortByIndex));
        if (rows.isEmpty())
            return false;
        M record = rows.first();
        const QString storedID = record.id;
        record.update(value);
        record.hadChanges = hadChanges;
        storeops::updateById(c, storedID, record);
        return true;
    });
}

template <typename M, typename V>
void upsert(sql::Connection& c, const V& value, bool hadChanges)
{
    storeops::write(c, [&] { storeops::upsert<M>(c, value, hadChanges); });
}

template <typename M, typename V>
void add(sql::Connection& c, const V& value)
{
    storeops::write(c, [&] { storeops::insert(c, M(value)); });
}

template <typename M>
void deleteByID(sql::Connection& c, const QString& id)
{
    storeops::write(c, [&] { storeops::removeById<M>(c, id); });
}

const auto toArea = [](const SDArea& r) { return r.toArea(); };
const auto toPet = [](const SDPetStore& r) { return r.toPetStore(); };
const auto toProject = [](const SDProject& r) { return r.toProject(); };
const auto toSection = [](const SDProjectSection& r) { return r.toProjectSection(); };
// A row read is converted once, so it gives its texts to the value.
const auto toTask = []<typename R>(R&& r) { return std::forward<R>(r).toTaskDo(); };
const auto toUser = [](const SDUserInfo& r) { return r.toUserInfo(); };

void sortByIndex(QList<TaskDo>& tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
}

// The user record with duplicates merged into one, written back when there
// were several. The merged record keeps the id of `accountID` when a record
// has it, else the first record's.
std::optional<SDUserInfo> mergedUserRecord(sql::Connection& c, const std::optional<QString>& accountID)
{
    auto rows = storeops::select<SDUserInfo>(c, {});
    if (rows.size() < 2)
        return rows.isEmpty() ? std::nullopt : std::optional<SDUserInfo>(rows.first());
    const SDUserInfo* keeper = &rows.first();
    for (const auto& row : rows)
        if (accountID && row.id == *accountID)
            keeper = &row;
    SDUserInfo merged({}, 0, QString(), keeper->id, true, Date::now(), QString(), QString());
    for (const auto& row : rows) {
        if (merged.email.isEmpty() && !row.email.isEmpty())
            merged.email = row.email;
        if (merged.userName.isEmpty() && !row.userName.isEmpty())
            merged.userName = row.userName;
        if (merged.memberSince > row.memberSince)
            merged.memberSince = row.memberSince;
        if (merged.nickname.isEmpty() && !row.nickname.isEmpty())
            merged.nickname = row.nickname;
        for (auto it = row.badges.cbegin(); it != row.badges.cend(); ++it)
            merged.badges[it.key()] = merged.badges.value(it.key(), false) || it.value();
        merged.completedTasks = std::max(merged.completedTasks, row.completedTasks);
    }
    storeops::remove<SDUserInfo>(c, std::nullopt);
    storeops::insert(c, merged);
    return merged;
}

// The most coins a fold of duplicate pet stores adds up to.
constexpr qint64 foldedCoinsBound = 100000;

} // namespace

// User record

QCoro::Task<std::optional<UserInfo>> ModelActorDatabase::fetchUserInfo(std::optional<QString> accountID)
{
    return awaited(run<std::optional<UserInfo>>([accountID = std::move(accountID)](sql::Connection& c) {
        return storeops::write(c, [&] {
            const auto merged = mergedUserRecord(c, accountID);
            return merged ? std::optional<UserInfo>(merged->toUserInfo()) : std::nullopt;
        });
    }));
}

QCoro::Task<bool> ModelActorDatabase::updateUser(UserInfo userInfo, bool hadChanges)
{
    return awaited(run<bool>([userInfo = std::move(userInfo), hadChanges](sql::Connection& c) {
        return updateFirst<SDUserInfo>(c, userInfo, hadChanges, false);
    }));
}

// Areas

QCoro::Task<std::optional<Area>> ModelActorDatabase::fetchArea(QString id)
{
    return awaited(run<std::optional<Area>>(
        [id = std::move(id)](sql::Connection& c) { return firstConverted(c, byID<SDArea>(id, true), toArea); }));
}

QCoro::Task<QList<Area>> ModelActorDatabase::fetchAreas(std::optional<Predicate<SDArea>> predicate)
{
    return awaited(run<QList<Area>>([predicate = std::move(predicate)](sql::Connection& c) {
        return allConverted(c, described(predicate, true), toArea);
    }));
}

QCoro::Task<void> ModelActorDatabase::addArea(Area area)
{
    return awaited(perform([area = std::move(area)](sql::Connection& c) { add<SDArea>(c, area); }));
}

QCoro::Task<bool> ModelActorDatabase::updateArea(Area area)
{
    return awaited(run<bool>([area = std::move(area)](sql::Connection& c) {
        return updateFirst<SDArea>(c, area, true, true);
    }));
}

QCoro::Task<void> ModelActorDatabase::deleteArea(QString id)
{
    return awaited(perform([id = std::move(id)](sql::Connection& c) { deleteByID<SDArea>(c, id); }));
}

// Pet stores

QCoro::Task<QList<PetStore>> ModelActorDatabase::fetchPetStores()
{
    return awaited(run<QList<PetStore>>(
        [](sql::Connection& c) { return allConverted(c, FetchDescriptor<SDPetStore>{}, toPet); }));
}

QCoro::Task<void> ModelActorDatabase::addPetStore(PetStore petStore)
{
    return awaited(perform([p = std::move(petStore)](sql::Connection& c) { add<SDPetStore>(c, p); }));
}

QCoro::Task<void> ModelActorDatabase::updatePetStore(PetStore petStore, bool hadChanges)
{
    return awaited(perform([p = std::move(petStore), hadChanges](sql::Connection& c) {
        upsert<SDPetStore>(c, p, hadChanges);
    }));
}

QCoro::Task<void> ModelActorDatabase::deletePetStore(QString id)
{
    return awaited(perform([id = std::move(id)](sql::Connection& c) { deleteByID<SDPetStore>(c, id); }));
}

// Projects

QCoro::Task<std::optional<Project>> ModelActorDatabase::fetchProject(QString id)
{
    return awaited(run<std::optional<Project>>(
        [id = std::move(id)](sql::Connection& c) { return firstConverted(c, byID<SDProject>(id, true), toProject); }));
}

QCoro::Task<QList<Project>> ModelActorDatabase::fetchProjects(std::optional<Predicate<SDProject>> predicate)
{
    return awaited(run<QList<Project>>([predicate = std::move(predicate)](sql::Connection& c) {
        return allConverted(c, described(predicate, true), toProject);
    }));
}

QCoro::Task<void> ModelActorDatabase::addProject(Project project)
{
    return awaited(perform([p = std::move(project)](sql::Connection& c) { add<SDProject>(c, p); }));
}

QCoro::Task<bool> ModelActorDatabase::updateProject(Project project, bool hadChanges)
{
    return awaited(run<bool>([p = std::move(project), hadChanges](sql::Connection& c) {
        return updateFirst<SDProject>(c, p, hadChanges, true);
    }));
}

QCoro::Task<void> ModelActorDatabase::deleteProject(QString id)
{
    return awaited(perform([id = std::move(id)](sql::Connection& c) { deleteByID<SDProject>(c, id); }));
}

// Sections

QCoro::Task<std::optional<ProjectSection>> ModelActorDatabase::fetchSection(QString id)
{
    return awaited(run<std::optional<ProjectSection>>([id = std::move(id)](sql::Connection& c) {
        return firstConverted(c, byID<SDProjectSection>(id, true), toSection);
    }));
}

QCoro::Task<QList<ProjectSection>> ModelActorDatabase::fetchSections(std::optional<Predicate<SDProjectSection>> predicate)
{
    return awaited(run<QList<ProjectSection>>([predicate = std::move(predicate)](sql::Connection& c) {
        return allConverted(c, described(predicate, true), toSection);
    }));
}

QCoro::Task<void> ModelActorDatabase::addSection(ProjectSection section)
{
    return awaited(perform([s = std::move(section)](sql::Connection& c) { add<SDProjectSection>(c, s); }));
}

QCoro::Task<bool> ModelActorDatabase::updateSection(ProjectSection section, bool hadChanges)
{
    return awaited(run<bool>([s = std::move(section), hadChanges](sql::Connection& c) {
        return updateFirst<SDProjectSection>(c, s, hadChanges, true);
    }));
}

QCoro::Task<void> ModelActorDatabase::deleteSection(QString id)
{
    return awaited(perform([id = std::move(id)](sql::Connection& c) { deleteByID<SDProjectSection>(c, id); }));
}

// Tasks

QCoro::Task<std::optional<TaskDo>> ModelActorDatabase::fetchTask(QString id)
{
    return awaited(run<std::optional<TaskDo>>(
        [id = std::move(id)](sql::Connection& c) { return firstConverted(c, byID<SDTaskDo>(id, false), toTask); }));
}

QCoro::Task<QList<TaskDo>> ModelActorDatabase::fetchTasks(std::optional<Predicate<SDTaskDo>> predicate)
{
    return awaited(run<QList<TaskDo>>([predicate = std::move(predicate)](sql::Connection& c) {
        return allConverted(c, described(predicate, false), toTask);
    }));
}

namespace {

// The positions of the tasks in ascending index order, stable among equal
// indexes; empty when they are in that order already. Sorting (index,
// position) pairs reads each task once instead of at every comparison.
std::vector<qsizetype> indexOrder(const QList<TaskDo>& tasks)
{
    std::vector<std::pair<qint64, qsizetype>> pairs;
    pairs.reserve(static_cast<size_t>(tasks.size()));
    bool sorted = true;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        pairs.emplace_back(tasks.at(i).index, i);
        sorted = sorted && (i == 0 || tasks.at(i - 1).index <= tasks.at(i).index);
    }
    if (sorted)
        return {};
    std::sort(pairs.begin(), pairs.end());
    std::vector<qsizetype> order;
    order.reserve(pairs.size());
    for (const auto& pair : pairs)
        order.push_back(pair.second);
    return order;
}

QList<TaskDo> allTasks(sql::Connection& c)
{
    return allConverted(c, FetchDescriptor<SDTaskDo>{}, toTask);
}

} // namespace

QCoro::Task<QList<TaskDo>> ModelActorDatabase::fetchAllTasks()
{
    return awaited(run<QList<TaskDo>>([](sql::Connection& c) {
        QList<TaskDo> tasks = allTasks(c);
        std::vector<qsizetype> order = indexOrder(tasks);
        if (order.empty())
            return tasks;
        // Each task moved along its cycle of the permutation, in place,
        // instead of a sort that moves the values at every step.
        TaskDo* data = tasks.data();
        for (qsizetype start = 0; start < static_cast<qsizetype>(order.size()); ++start) {
            if (order[size_t(start)] < 0 || order[size_t(start)] == start)
                continue;
            // Position `i` takes the task from position order[i]; follow the cycle.
            TaskDo held = std::move(data[start]);
            qsizetype i = start;
            while (order[size_t(i)] != start) {
                const qsizetype from = order[size_t(i)];
                data[i] = std::move(data[from]);
                order[size_t(i)] = -1;
                i = from;
            }
            data[i] = std::move(held);
            order[size_t(i)] = -1;
        }
        return tasks;
    }));
}

namespace {

using TaskBuilder = IdentifiedArray<TaskDo>::Builder;

int taskIdColumn()
{
    static const int column = stored::columnIndex(&SDTaskDo::id);
    return column;
}

// A task's row read straight into its value, as SDTaskDo::toTaskDo makes it
// from the record (changed, repeating exactly when a recurrence text is
// stored), its project and section ids shared with the other rows read, its
// own texts laid into `packed`'s blocks when there is one; its id is `id`
// when that is read already.

void readTaskInto(const sql::Statement& statement, storeops::TextSharing& sharing, PackedTexts* packed,
                  const QString* id, TaskDo& task)
{
    static const int repeatColumn = stored::columnIndex(&SDTaskDo::repeatInterval);
    static const int idColumn = taskIdColumn();
    static const int notesColumn = stored::columnIndex(&SDTaskDo::notes);
    static const int titleColumn = stored::columnIndex(&SDTaskDo::title);
    stored::readIntoValue<SDTaskDo>(
        statement, task,
        [&](const sql::Statement& s, int column) {
            if (column == idColumn && id)
                return *id;
            if (column == idColumn || column == notesColumn || column == titleColumn)
                return packed ? packed->text(s.utf8View(column)) : s.text(column);
            return sharing.text(s, column);
        },
        &SDTaskDo::projectID, &SDTaskDo::sectionID, &SDTaskDo::beforeDoneProjectID, &SDTaskDo::beforeDoneSectionID,
        &SDTaskDo::id, &SDTaskDo::notes, &SDTaskDo::title);
    task.hadChanges = true;
    const std::optional<QString> repeat = stored::Column<std::optional<QString>>::read(statement, repeatColumn);
    task.isRepeating = repeat.has_value();
    task.recurrence = Recurrence::fromString(repeat);
}

// The array of the tasks built in stored order, laid out in stable index order.
class IndexOrderBuilder {
public:
    TaskDo& emplace()
    {
        m_last = m_builder.size();
        return m_builder.emplace();
    }
    // Told once the task emplaced last is filled.
    void filled(const TaskDo& task)
    {
        m_sorted = m_sorted && (m_keys.empty() || m_keys.back().first <= task.index);
        m_keys.emplace_back(task.index, m_last);
    }
    IdentifiedArray<TaskDo> take() &&
    {
        std::vector<qsizetype> order;
        if (!m_sorted) {
            std::sort(m_keys.begin(), m_keys.end());
            order.reserve(m_keys.size());
            for (const auto& key : m_keys)
                order.push_back(key.second);
        }
        return std::move(m_builder).take(std::move(order));
    }

private:
    TaskBuilder m_builder;
    std::vector<std::pair<qint64, qsizetype>> m_keys;
    qsizetype m_last = 0;
    bool m_sorted = true;
};

// A row read into its value, which becomes the element of its id in `held`
// when it is the same. The texts of a task that is not held go into
// `packed`; those of a held one take an allocation each, as they are mostly
// dropped for the held value's and one kept would hold its whole block.
void readTaskSharing(const sql::Statement& statement, storeops::TextSharing& sharing, PackedTexts& packed,
                     const IdentifiedArray<TaskDo>& held, TaskDo& task)
{
    if (held.isEmpty()) {
        readTaskInto(statement, sharing, &packed, nullptr, task);
        return;
    }
    const TaskDo* same = held.byId(statement.text(taskIdColumn()));
    readTaskInto(statement, sharing, same ? nullptr : &packed, same ? &same->id : nullptr, task);
    if (same && *same == task)
        task = *same;
}

// Every task in stable index order: each row read straight into a value in
// the array's storage, in stored order, then the values permuted once there.
// (Reading each row into its final place instead, after a first pass over the
// index column, is slower: the writes scatter over the whole storage.)
IdentifiedArray<TaskDo> allTasksInIndexOrder(sql::Connection& c, const IdentifiedArray<TaskDo>& held)
{
    IndexOrderBuilder builder;
    storeops::TextSharing sharing;
    PackedTexts packed;
    storeops::selectEachRowUnmarked<SDTaskDo>(c, FetchDescriptor<SDTaskDo>{}, [&](const sql::Statement& statement) {
        TaskDo& task = builder.emplace();
        readTaskSharing(statement, sharing, packed, held, task);
        builder.filled(task);
    });
    return std::move(builder).take();
}

// Below this many rows a store is read as one: the threads would cost more than they save.
constexpr qint64 rowsPerPart = 8192;

int partsAtMost()
{
    static const int parts = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4);
    return parts;
}

// A row of the store by its rowid and its index.
struct RowKey {
    qint64 rowid;
    qint64 index;
};

// The rows whose rowid lies in [first, last], in stored order, each read
// straight into its place: the k-th row of the range into places[k]; false
// when a row is not the one `rows` expects there.
bool readTaskRange(sql::Connection& c, qint64 first, qint64 last, const IdentifiedArray<TaskDo>& held,
                   const RowKey* rows, size_t expected, TaskDo* const* places)
{
    static const QByteArray text = "SELECT " + stored::columnList<SDTaskDo>() + ",rowid FROM "
        + sql::quoted(SDTaskDo::tableName) + " WHERE rowid BETWEEN ? AND ? ORDER BY rowid ASC";
    static const int rowidColumn = stored::columnCount<SDTaskDo>();
    storeops::TextSharing sharing;
    PackedTexts packed;
    sql::Statement& statement = c.cached(text);
    statement.bind(1, first);
    statement.bind(2, last);
    size_t k = 0;
    bool same = true;
    try {
        while (same && statement.step()) {
            same = k < expected && statement.int64(rowidColumn) == rows[k].rowid;
            if (same)
                readTaskSharing(statement, sharing, packed, held, *places[k++]);
        }
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
    return same && k == expected;
}

// allTasksInIndexOrder with the rowids split in ranges, each read on a
// reader of its own beside the others, every row straight into its place in
// stable index order (known from a first pass over the rowids and indexes);
// none when the store is too small to split, a reader cannot read, or
// another connection wrote meanwhile.
std::optional<IdentifiedArray<TaskDo>> allTasksSplit(sql::Connection& c, const ModelConfiguration& configuration,
                                                     ModelActorDatabase::Readers& readers,
                                                     const IdentifiedArray<TaskDo>& held)
{
    if (configuration.isStoredInMemoryOnly || configuration.path.isEmpty() || partsAtMost() < 2)
        return std::nullopt;
    // Nothing of this process writes while this job runs on the store's
    // thread: the readers see what `c` sees unless another connection
    // commits in between, which the data version tells.
    const qint64 versionBefore = c.scalar("PRAGMA data_version");
    static const QByteArray bounds =
        "SELECT min(rowid), max(rowid), count(*) FROM " + sql::quoted(SDTaskDo::tableName);
    sql::Statement& range = c.cached(bounds);
    if (!range.step() || range.isNull(0)) {
        range.reset();
        return std::nullopt;
    }
    const qint64 lowest = range.int64(0);
    const qint64 highest = range.int64(1);
    const auto count = static_cast<size_t>(range.int64(2));
    range.reset();
    const qint64 span = highest - lowest + 1;
    const int parts = int(std::min<qint64>(partsAtMost(), qint64(count) / rowsPerPart));
    if (parts < 2)
        return std::nullopt;
    while (readers.connections.size() < size_t(parts))
        readers.connections.push_back(std::make_unique<sql::Connection>());
    auto opened = [&](size_t reader) -> sql::Connection& {
        sql::Connection& connection = *readers.connections[reader];
        if (!connection.isOpen()) {
            connection.open(configuration.path, false, true);
            // Each page is read once, in order: a cache of its own would only
            // hold pages of the file no reader needs again.
            connection.exec("PRAGMA cache_size=-256");
        }
        return connection;
    };

    // A first pass, on a reader, over the rowids and indexes alone (they are
    // in an index, a small part of the table), while the array's storage is
    // made: touching that much memory the first time takes as long.
    std::vector<RowKey> rows;
    std::exception_ptr keysFailure;
    std::optional<std::thread> keying;
    try {
        keying.emplace([&] {
            try {
                static const QByteArray text = "SELECT rowid, \"index\" FROM " + sql::quoted(SDTaskDo::tableName);
                sql::Statement& statement = opened(0).cached(text);
                rows.reserve(count);
                while (statement.step())
                    rows.push_back(RowKey{statement.int64(0), statement.int64(1)});
                statement.reset();
                std::sort(rows.begin(), rows.end(),
                          [](const RowKey& a, const RowKey& b) { return a.rowid < b.rowid; });
            } catch (...) {
                keysFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return std::nullopt; // no thread to be had: read as one
    }
    TaskBuilder builder;
    std::vector<TaskDo*> laidOut(count);
    for (TaskDo*& element : laidOut)
        element = &builder.emplace();
    keying->join();
    if (keysFailure || rows.size() != count) {
        readers.connections[0]->close();
        return std::nullopt;
    }
    // The place of the k-th row in stored order: its rank by (index, rowid).
    std::vector<std::pair<qint64, size_t>> byIndex(count);
    bool sorted = true;
    for (size_t k = 0; k < count; ++k) {
        byIndex[k] = {rows[k].index, k};
        sorted = sorted && (k == 0 || rows[k - 1].index <= rows[k].index);
    }
    if (!sorted)
        std::sort(byIndex.begin(), byIndex.end());
    std::vector<TaskDo*> places(count);
    for (size_t at = 0; at < count; ++at)
        places[byIndex[at].second] = laidOut[at];
    std::vector<std::pair<qint64, size_t>>().swap(byIndex);
    std::vector<TaskDo*>().swap(laidOut);

    std::vector<char> read(static_cast<size_t>(parts), 0);
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts));
    for (int part = 0; part < parts; ++part) {
        auto readPart = [&, part] {
            const qint64 first = lowest + span * part / parts;
            const qint64 last = lowest + span * (part + 1) / parts - 1;
            const auto from = size_t(std::lower_bound(rows.begin(), rows.end(), first,
                                                      [](const RowKey& row, qint64 id) { return row.rowid < id; })
                                     - rows.begin());
            const auto to = size_t(std::upper_bound(rows.begin(), rows.end(), last,
                                                    [](qint64 id, const RowKey& row) { return id < row.rowid; })
                                   - rows.begin());
            try {
                read[size_t(part)] = readTaskRange(opened(size_t(part)), first, last, held, rows.data() + from,
                                                   to - from, places.data() + from);
            } catch (...) {
                readers.connections[size_t(part)]->close();
            }
        };
        try {
            threads.emplace_back(readPart);
        } catch (const std::system_error&) {
            break; // the parts left unread send it to the read as one
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    if (std::find(read.begin(), read.end(), 0) != read.end() || c.scalar("PRAGMA data_version") != versionBefore)
        return std::nullopt;
    return std::move(builder).take();
}

} // namespace

QCoro::Task<IdentifiedArray<TaskDo>> ModelActorDatabase::fetchAllTasksIdentified(IdentifiedArray<TaskDo> held)
{
    return awaited(run<IdentifiedArray<TaskDo>>([this, held = std::move(held)](sql::Connection& c) {
        return storeops::reading([&] {
            if (std::optional<IdentifiedArray<TaskDo>> split = allTasksSplit(c, m_configuration, *m_readers, held))
                return std::move(*split);
            return allTasksInIndexOrder(c, held);
        });
    }));
}

QCoro::Task<QStringList> ModelActorDatabase::fetchTaskIDs(Predicate<SDTaskDo> predicate)
{
    return awaited(run<QStringList>([predicate = std::move(predicate)](sql::Connection& c) {
        const FetchDescriptor<SDTaskDo> descriptor = described<SDTaskDo>(predicate, true);
        QStringList ids;
        // The id column alone: the sort behind the order holds no more of each row.
        storeops::reading([&] {
            storeops::selectEachRowUnmarked<SDTaskDo>(
                c, descriptor, [&ids](const sql::Statement& row) { ids.append(row.text(0)); }, "\"id\"");
        });
        return ids;
    }));
}

QCoro::Task<QList<TaskDo>> ModelActorDatabase::fetchTasksWithin(QList<DateSpan> spans)
{
    using P = Predicate<SDTaskDo>;
    // No span selects nothing.
    P within = P::isIn(&SDTaskDo::id, QStringList());
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const DateSpan& span = spans.at(i);
        // Each term a range over one indexed column, so the store reads only those rows.
        const P term = (P::atLeast(&SDTaskDo::startDate, span.start) && P::lessThan(&SDTaskDo::startDate, span.end))
                       || (P::atLeast(&SDTaskDo::deadline, span.start) && P::lessThan(&SDTaskDo::deadline, span.end));
        within = i == 0 ? term : within || term;
    }
    return fetchTasks(std::move(within));
}

QCoro::Task<QList<TaskDo>> ModelActorDatabase::fetchBeforeDoneProjectTasks(QString projectID)
{
    using P = Predicate<SDTaskDo>;
    return fetchTasks(P::equals(&SDTaskDo::beforeDoneProjectID, projectID)
                      && (P::equals(&SDTaskDo::projectID, QStringLiteral("completed"))
                          || P::equals(&SDTaskDo::projectID, QStringLiteral("deleted"))));
}

QCoro::Task<QList<TaskDo>> ModelActorDatabase::fetchDayTasks(Date date)
{
    return awaited(run<QList<TaskDo>>([date](sql::Connection& c) {
        auto tasks = allConverted(
            c, described<SDTaskDo>(Predicate<SDTaskDo>::equals(&SDTaskDo::endDateIncludesTime, true), false), toTask);
        const QDate day = date.toQDateTime().date();
        const Date now = Date::now();
        tasks.removeIf([&](const TaskDo& t) { return t.startDate.value_or(now).toQDateTime().date() != day; });
        sortByIndex(tasks);
        return tasks;
    }));
}

QCoro::Task<QList<TaskDo>> ModelActorDatabase::fetchSectionTasks(QString sectionID)
{
    return awaited(run<QList<TaskDo>>([sectionID = std::move(sectionID)](sql::Connection& c) {
        auto tasks = allConverted(
            c, described<SDTaskDo>(Predicate<SDTaskDo>::equals(&SDTaskDo::sectionID, sectionID), false), toTask);
        sortByIndex(tasks);
        return tasks;
    }));
}

QCoro::Task<QList<QList<TaskDo>>> ModelActorDatabase::fetchSectionsTasks(QStringList sectionIDs)
{
    return awaited(run<QList<QList<TaskDo>>>([sectionIDs = std::move(sectionIDs)](sql::Connection& c) {
        // One read of every task instead of one per section; the order among
        // a section's tasks is the one its own read gives (stored order, then by index).
        QHash<QString, QList<TaskDo>> bySection;
        for (TaskDo& task : allConverted(c, described<SDTaskDo>(std::nullopt, false), toTask)) {
            const QString section = task.sectionID;
            bySection[section].append(std::move(task));
        }
        QList<QList<TaskDo>> sections;
        sections.reserve(sectionIDs.size());
        for (const QString& id : sectionIDs) {
            QList<TaskDo> tasks = bySection.value(id);
            sortByIndex(tasks);
            sections.append(std::move(tasks));
        }
        return sections;
    }));
}

QCoro::Task<void> ModelActorDatabase::insertTask(TaskDo task)
{
    return awaited(perform([t = std::move(task)](sql::Connection& c) { add<SDTaskDo>(c, t); }));
}

std::function<bool(sql::Connection&)> ModelActorDatabase::insertTaskUnlessStoredStep(
    QString id, TaskDo task, std::shared_ptr<std::optional<TaskDo>> stored)
{
    return [id = std::move(id), t = std::move(task), stored = std::move(stored)](sql::Connection& c) {
        // Nearly always a new id: asked first, the stored task read only when there is one.
        sql::Statement& exists = c.cached("SELECT 1 FROM \"SDTaskDo\" WHERE \"id\" = ? LIMIT 1");
        exists.bind(1, id);
        const bool found = storeops::reading([&] { return exists.step(); });
        exists.reset();
        if (found) {
            *stored = firstConverted(c, byID<SDTaskDo>(id, false), toTask);
            if (*stored)
                return false;
        }
        storeops::insert(c, SDTaskDo(t));
        return true;
    };
}

std::optional<TaskDo> ModelActorDatabase::storedTask(sql::Connection& c, const QString& id)
{
    return firstConverted(c, byID<SDTaskDo>(id, false), toTask);
}

QList<TaskDo> ModelActorDatabase::storedTasks(sql::Connection& c, const Predicate<SDTaskDo>& predicate)
{
    return allConverted(c, described<SDTaskDo>(predicate, true), toTask);
}

std::function<bool(sql::Connection&)> ModelActorDatabase::insertTaskStep(TaskDo task)
{
    return [t = std::move(task)](sql::Connection& c) {
        storeops::insert(c, SDTaskDo(t));
        return true;
    };
}

QCoro::Task<std::optional<TaskDo>> ModelActorDatabase::insertTaskUnlessStored(QString id, TaskDo task)
{
    return awaited(run<std::optional<TaskDo>>([id = std::move(id), t = std::move(task)](sql::Connection& c) {
        std::optional<TaskDo> stored = firstConverted(c, byID<SDTaskDo>(id, false), toTask);
        if (!stored)
            add<SDTaskDo>(c, t);
        return stored;
    }));
}

QCoro::Task<bool> ModelActorDatabase::updateTask(TaskDo task, bool hadChanges)
{
    return awaited(run<bool>([t = std::move(task), hadChanges](sql::Connection& c) {
        return updateFirst<SDTaskDo>(c, t, hadChanges, false);
    }));
}

QCoro::Task<void> ModelActorDatabase::deleteTask(QString id)
{
    return awaited(perform([id = std::move(id)](sql::Connection& c) { deleteByID<SDTaskDo>(c, id); }));
}

QList<TaskDo> ModelActorDatabase::writeTasksStep(sql::Connection& c, const QList<TaskDo>& inserted,
                                                const QList<TaskDo>& updated, const QList<TaskDo>& bases)
{
    for (const TaskDo& task : inserted)
        storeops::insert(c, SDTaskDo(task));
    QList<TaskDo> written;
    written.reserve(updated.size());
    for (qsizetype i = 0; i < updated.size(); ++i) {
        const TaskDo& task = updated[i];
        if (i < bases.size()) {
            std::optional<TaskDo> merged = updateTaskChanges(c, task, bases[i]);
            written.append(merged ? std::move(*merged) : task);
        } else {
            if (auto record = storeops::selectById<SDTaskDo>(c, task.id)) {
                record->update(task);
                record->hadChanges = false;
                storeops::updateById(c, task.id, *record);
            }
            written.append(task);
        }
    }
    return written;
}

QCoro::Task<void> ModelActorDatabase::writeTasks(QList<TaskDo> inserted, QList<TaskDo> updated)
{
    return awaited(perform([inserted = std::move(inserted), updated = std::move(updated)](sql::Connection& c) {
        storeops::write(c, [&] { writeTasksStep(c, inserted, updated); });
    }));
}

QCoro::Task<void> ModelActorDatabase::saveTaskFromCloud(TaskDo task)
{
    return awaited(perform([t = std::move(task)](sql::Connection& c) {
        storeops::write(c, [&] {
            if (auto record = storeops::selectById<SDTaskDo>(c, t.id)) {
                record->update(t);
                record->hadChanges = false;
                storeops::updateById(c, t.id, *record);
            } else {
                storeops::insert(c, SDTaskDo(t));
            }
        });
    }));
}

// Users

std::function<std::optional<ModelActorDatabase::TaskReward>(sql::Connection&)> ModelActorDatabase::rewardStep(
    TaskDo task, std::optional<TaskDo> base, qint64 coins, qint64 completedTasks,
    std::optional<bool> petStoreHadChanges, QString accountID)
{
    return [t = std::move(task), base = std::move(base), coins, completedTasks, petStoreHadChanges,
            accountID = std::move(accountID)](sql::Connection& c) -> std::optional<TaskReward> {
        // A task deleted meanwhile pays nothing.
        const auto tasks = storeops::select<SDTaskDo>(c, byID<SDTaskDo>(t.id, false));
        if (tasks.isEmpty())
            return std::nullopt;
        SDTaskDo taskRecord = tasks.first();
        if (base)
            storeops::applyChanges(taskRecord, *base, t);
        else
            taskRecord.update(t);
        taskRecord.hadChanges = false;

        // The account's pet store; its duplicates are folded into the first.
        // A record without an owner is the one this computer made for the
        // user before the cloud named its owner (the owner is the cloud
        // copy's field): it is theirs too.
        QList<SDPetStore> pets;
        for (SDPetStore& pet : storeops::select<SDPetStore>(c, {}))
            if (pet.userID == accountID || pet.userID.isEmpty())
                pets.append(std::move(pet));
        PetStore petStore;
        if (pets.isEmpty()) {
            petStore = PetStore::starting();
            petStore.userID = accountID;
        } else {
            petStore = pets.first().toPetStore();
            for (qsizetype i = 1; i < pets.size(); ++i) {
                if (pets[i].id == pets.first().id)
                    continue;
                petStore.userCoins = std::min(petStore.userCoins + pets[i].userCoins,
                                              std::max(petStore.userCoins, foldedCoinsBound));
                storeops::removeById<SDPetStore>(c, pets[i].id);
            }
        }
        // Coins already spent are not taken back: the balance never goes below zero.
        petStore.userCoins = std::max<qint64>(0, petStore.userCoins + coins);
        if (petStoreHadChanges)
            petStore.hadChanges = *petStoreHadChanges;
        SDPetStore petRecord = pets.isEmpty() ? SDPetStore(petStore) : pets.first();
        if (!pets.isEmpty())
            petRecord.update(petStore);
        petRecord.hadChanges = true;
        if (pets.isEmpty())
            storeops::insert(c, petRecord);
        else
            storeops::updateById(c, pets.first().id, petRecord);

        // The account's user record, found by id; none is made without an id.
        std::optional<SDUserInfo> user;
        {
            const auto users = storeops::select<SDUserInfo>(c, {});
            const bool hasAccount = std::any_of(users.begin(), users.end(),
                                                [&](const SDUserInfo& u) { return u.id == accountID; });
            if (accountID.isEmpty() || hasAccount)
                user = mergedUserRecord(c, accountID.isEmpty() ? std::nullopt : std::optional(accountID));
        }
        std::optional<UserInfo> userInfo;
        if (user) {
            userInfo = user->toUserInfo();
        } else if (!accountID.isEmpty()) {
            userInfo = UserInfo::empty();
            userInfo->id = userInfo->userID = accountID;
        }
        if (userInfo) {
            userInfo->completedTasks = std::max<qint64>(0, userInfo->completedTasks.value_or(0) + completedTasks);
            SDUserInfo userRecord = user ? *user : SDUserInfo(*userInfo);
            if (user)
                userRecord.update(*userInfo);
            userRecord.hadChanges = true;
            userInfo->hadChanges = true;
            if (user)
                storeops::updateById(c, user->id, userRecord);
            else
                storeops::insert(c, userRecord);
        }

        // The task last: a failed pet store or user write leaves it unchanged too.
        storeops::updateById(c, tasks.first().id, taskRecord);
        TaskDo written = taskRecord.toTaskDo();
        written.hadChanges = t.hadChanges;
        return TaskReward{petStore, userInfo, std::move(written)};
    };
}

QCoro::Task<std::optional<ModelActorDatabase::TaskReward>> ModelActorDatabase::updateTaskWithReward(
    TaskDo task, qint64 coins, qint64 completedTasks, std::optional<bool> petStoreHadChanges, QString accountID)
{
    return awaited(run<std::optional<TaskReward>>(
        [step = rewardStep(std::move(task), std::nullopt, coins, completedTasks, petStoreHadChanges, std::move(accountID))](
            sql::Connection& c) { return storeops::write(c, [&] { return step(c); }); }));
}

std::optional<TaskDo> ModelActorDatabase::updateTaskChanges(sql::Connection& c, const TaskDo& task, const TaskDo& base)
{
    std::optional<SDTaskDo> written = storeops::updateChanges<SDTaskDo>(c, base, task, false);
    if (!written)
        return std::nullopt;
    TaskDo stored = std::move(*written).toTaskDo();
    // The record's flag is false; the value keeps the caller's, as a whole write does.
    stored.hadChanges = task.hadChanges;
    return stored;
}

std::function<bool(sql::Connection&)> ModelActorDatabase::updateTaskStep(TaskDo task)
{
    return [t = std::move(task)](sql::Connection& c) {
        auto rows = storeops::select<SDTaskDo>(c, byID<SDTaskDo>(t.id, false));
        if (rows.isEmpty())
            return false;
        SDTaskDo record = rows.first();
        const QString storedID = record.id;
        record.update(t);
        record.hadChanges = false;
        storeops::updateById(c, storedID, record);
        return true;
    };
}

QCoro::Task<QList<UserInfo>> ModelActorDatabase::fetchUsers()
{
    return awaited(run<QList<UserInfo>>(
        [](sql::Connection& c) { return allConverted(c, FetchDescriptor<SDUserInfo>{}, toUser); }));
}

QCoro::Task<void> ModelActorDatabase::addUser(UserInfo userInfo)
{
    return awaited(perform([u = std::move(userInfo)](sql::Connection& c) { add<SDUserInfo>(c, u); }));
}

QCoro::Task<void> ModelActorDatabase::updateUserInfo(UserInfo userInfo, bool hadChanges)
{
    return awaited(perform([u = std::move(userInfo), hadChanges](sql::Connection& c) {
        upsert<SDUserInfo>(c, u, hadChanges);
    }));
}

QCoro::Task<void> ModelActorDatabase::deleteUser(QString id)
{
    return awaited(perform([id = std::move(id)](sql::Connection& c) { deleteByID<SDUserInfo>(c, id); }));
}
