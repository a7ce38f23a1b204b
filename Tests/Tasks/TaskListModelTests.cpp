/*
 * Checks that replacing a model's tasks tells its views which rows changed, instead of resetting
 * them. A listener writes down the signals and replays the ones that add, remove or move rows on
 * its own list of ids. For each case of a table the signals heard must be the expected ones, and
 * the replayed ids and the model must both give the new order. A last test reads the roles meant
 * for screen readers.
 */
#include "Data/Cases/Builders.h"
#include "Tasks/TaskListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringList>

#include <ostream>

namespace {

QList<TaskDo> tasksOf(const QString& ids)
{
    QList<TaskDo> tasks;
    for (const QChar id : ids)
        tasks.append(Build::task(QString(id), QStringLiteral("P"), id.unicode())); // the same task wherever it stands
    return tasks;
}

// What a view hears: each signal, and the ids it would show by replaying them on its own copy.
class Listener : public QObject {
public:
    // Takes its copy of the ids on construction, so it must be made after the model is filled and
    // before the write under test.
    explicit Listener(TaskListModel& model) : m_model(model), shown(idsIn(model))
    {
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
            heard.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
            shown.remove(first, last - first + 1);
        });
        // Heard after the insertion, unlike removals and moves, because the new ids can be read
        // only once the model holds them.
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            heard.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
            for (int row = first; row <= last; ++row)
                shown.insert(row, m_model.index(row).data(TaskListModel::IdRole).toString());
        });
        connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, this,
                [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                    heard.append(QStringLiteral("move %1>%2").arg(first).arg(to));
                    const QString id = shown.takeAt(first);
                    // The destination is counted while the moved row is still in place, so after
                    // takeAt a move down lands one lower: 0>5 on abcde takes a out and puts it
                    // back at 4, giving bcdea.
                    shown.insert(to > first ? to - 1 : to, id);
                });
        connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            heard.append(QStringLiteral("change %1-%2").arg(from.row()).arg(to.row()));
        });
        // No case expects a reset or a layout change; they are written down so that one would fail
        // the comparison.
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { heard.append(QStringLiteral("reset")); });
        connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { heard.append(QStringLiteral("layout")); });
    }

    static QStringList idsIn(const TaskListModel& model)
    {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.index(row).data(TaskListModel::IdRole).toString());
        return ids;
    }

private:
    TaskListModel& m_model;

public:
    QStringList heard;
    QStringList shown;
};

struct Write {
    const char* name;
    QString before;
    QString after;
    QString retitled; // tasks whose title the write changes
    QStringList told;
};

// Named in test listings by its name, not its bytes.
void PrintTo(const Write& write, std::ostream* os)
{
    *os << write.name;
}

class TaskListModelWrites : public ::testing::TestWithParam<Write> {};

TEST_P(TaskListModelWrites, TellExactlyTheRowsAWriteChanged)
{
    const Write& write = GetParam();
    TaskListModel model;
    // Attached before the first fill, so it checks both writes, and ends the process on a breach
    // of Qt's model rules that it detects.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTasks(tasksOf(write.before));
    Listener listener(model);
    QList<TaskDo> next = tasksOf(write.after);
    for (TaskDo& task : next)
        if (write.retitled.contains(task.id))
            task.title = QStringLiteral("Renamed ") + task.id;
    model.setTasks(next);

    // Compared as one string, so the order of the signals counts too.
    EXPECT_EQ(listener.heard.join(u", ").toStdString(), write.told.join(u", ").toStdString());
    EXPECT_EQ(listener.shown.join(u"").toStdString(), write.after.toStdString()) << "the signals replayed give the new order";
    EXPECT_EQ(Listener::idsIn(model).join(u"").toStdString(), write.after.toStdString());
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row).data(Qt::DisplayRole).toString(), next.at(row).title);
    for (const TaskDo& task : next)
        EXPECT_EQ(model.rowOf(task.id), next.indexOf(task));
}

// Signals count rows as the earlier ones left them. In the last case abcde loses c, then a, giving
// bde; move 2>0 gives ebd and insert 2-2 gives ebxd. Two rows that leave apart go from the end, so
// the lower number still holds. A changed title is told after the moves, by its new row: b moved
// to row 2 is change 2-2.
INSTANTIATE_TEST_SUITE_P(
    Writes, TaskListModelWrites,
    ::testing::Values(
        Write{"nothing", "abcd", "abcd", "", {}},
        Write{"title", "abcd", "abcd", "c", {"change 2-2"}},
        Write{"two titles apart", "abcdef", "abcdef", "bf", {"change 1-1", "change 5-5"}},
        Write{"add at the top", "abc", "xabc", "", {"insert 0-0"}},
        Write{"add at the end", "abc", "abcx", "", {"insert 3-3"}},
        Write{"add two in the middle", "abcd", "abxyd", "", {"remove 2-2", "insert 2-3"}},
        Write{"into an empty list", "", "ab", "", {"insert 0-1"}},
        Write{"check-off leaves", "abcd", "abd", "", {"remove 2-2"}},
        Write{"last leaves", "a", "", "", {"remove 0-0"}},
        Write{"two apart leave", "abcdef", "acdf", "", {"remove 4-4", "remove 1-1"}},
        Write{"down to the end", "abcde", "bcdea", "", {"move 0>5"}},
        Write{"up to the top", "abcde", "eabcd", "", {"move 4>0"}},
        Write{"one step down and retitled", "abcd", "acbd", "b", {"move 1>3", "change 2-2"}},
        Write{"swap the ends", "abcd", "dbca", "", {"move 3>0", "move 1>4"}},
        Write{"reversed", "abcd", "dcba", "", {"move 2>4", "move 1>4", "move 0>4"}},
        Write{"moved, added and removed at once", "abcde", "ebxd", "", {"remove 2-2", "remove 0-0", "move 2>0", "insert 2-2"}}),
    [](const ::testing::TestParamInfo<Write>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must
        // differ: "two titles apart" becomes two_titles_apart.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(TaskListModel, TellsScreenReadersTheTitleTheCheckedStateAndADescription)
{
    TaskListModel model;
    QList<TaskDo> tasks = tasksOf("ab");
    tasks[0].title = QStringLiteral("Water the beans");
    tasks[1].title.clear();
    tasks[1].done = true;
    model.setTasks(tasks);
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), "Water the beans");
    EXPECT_EQ(model.index(0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.index(0).data(Qt::AccessibleDescriptionRole).toString().contains("Water the beans"));
    EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString(), "New Task") << "an untitled task reads as the row shows it";
    EXPECT_EQ(model.index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

} // namespace
