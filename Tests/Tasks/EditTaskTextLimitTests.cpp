// The task editor keeps a task's title and notes within what can be sent to
// the cloud: typing or pasting past the bound leaves the rest out and says so.
#include "TaskTestSupport.h"

#include "Components/Editor/EditorTextField.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Cloud/TaskDocument.h"
#include "Tasks/Editor/EditTaskView.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

using namespace TaskTest;
using F = TaskEditorFeature;

namespace {

// `size` characters of `letter`, a line break after every 79 of them, ending in the letter.
QString lines(qsizetype size, QChar letter)
{
    QString text;
    while (text.size() < size)
        text += QString(79, letter) + u'\n';
    text.truncate(size);
    text[size - 1] = letter;
    return text;
}

class EditTaskTextLimit : public StoreFixture {
protected:
    const Date now = arch::dependency<arch::DateProvider>()();

    void SetUp() override
    {
        Project inbox = Build::project("P");
        inbox.title = "Errands";
        wait(db->addProject(inbox));
        wait(db->addSection(Build::section("S", "P")));
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>({Build::area("noArea")}));
        SharedKey::warning().set(std::nullopt);
    }

    arch::Store<F> editor(const TaskDo& task)
    {
        DataManager m = manager;
        return arch::Store<F>(F::State(now, std::nullopt, task.id, false, std::nullopt, QString(), now, task),
                              [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    }
    static bool showActive(QWidget& view)
    {
        view.resize(760, 620);
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }
    // Focuses the field's input with its cursor at `position` (-1: the end).
    static void focus(EditorTextField* field, int position = -1)
    {
        field->input()->setFocus(Qt::MouseFocusReason);
        QTextCursor cursor = field->input()->textCursor();
        cursor.setPosition(position < 0 ? field->input()->document()->characterCount() - 1 : position);
        field->input()->setTextCursor(cursor);
    }
    bool warned() const
    {
        const auto shown = SharedKey::warning().value();
        return shown && shown->title == LocalizedText("This task can't hold more text");
    }
    QString storedNotes(const QString& id) { return wait(db->fetchTask(id))->notes; }
};

// Keys typed at the end of notes one character short of full: the first goes
// in, the others are left out and the window says why.
TEST_F(EditTaskTextLimit, keysTypedPastTheNotesBoundAreLeftOutAndTheWindowSaysSo)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Long read";
    task.notes = lines(TaskDocument::maximumNotesBytes - 1, u'a');
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));

    focus(view.notesField());
    QTest::keyClicks(view.notesField()->input(), "bcd");
    EXPECT_EQ(view.notesField()->text().size(), TaskDocument::maximumNotesBytes);
    EXPECT_TRUE(view.notesField()->text().endsWith(QStringLiteral("ab")));
    EXPECT_TRUE(warned());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedNotes("A").size() == TaskDocument::maximumNotesBytes; }));
    EXPECT_TRUE(storedNotes("A").endsWith(QStringLiteral("ab")));

    // Below the bound again, keys go in as before, and nothing is said.
    SharedKey::warning().set(std::nullopt);
    QTest::keyClick(view.notesField()->input(), Qt::Key_Backspace);
    QTest::keyClick(view.notesField()->input(), Qt::Key_Backspace);
    QTest::keyClicks(view.notesField()->input(), "z");
    EXPECT_TRUE(view.notesField()->text().endsWith(QStringLiteral("az")));
    EXPECT_FALSE(warned());
    // The saves of a task run in turn across editors: the next test's task of the same id
    // must not meet this one's saves still on their way.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedNotes("A").endsWith(QStringLiteral("az")); }));
}

// A paste of megabytes of two-byte characters into the middle of the notes
// keeps what fits of it, never half a character, and the text after it.
TEST_F(EditTaskTextLimit, aPasteIntoTheNotesKeepsWhatFitsAndTheTextAroundIt)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Pasted";
    task.notes = QStringLiteral("before|after");
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));

    QApplication::clipboard()->setText(lines(600 * 1024, QChar(0xe9)));
    focus(view.notesField(), 7);
    QTest::keyClick(view.notesField()->input(), Qt::Key_V, Qt::ControlModifier);
    const QString notes = view.notesField()->text();
    EXPECT_TRUE(notes.startsWith(QStringLiteral("before|\u00e9"))) << notes.left(20).toStdString();
    EXPECT_TRUE(notes.endsWith(QStringLiteral("after")));
    const qsizetype bytes = notes.toUtf8().size();
    EXPECT_LE(bytes, TaskDocument::maximumNotesBytes);
    EXPECT_GE(bytes, TaskDocument::maximumNotesBytes - 1) << "only what is over is left out";
    EXPECT_TRUE(warned());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedNotes("A") == notes; }));

    // Undo takes the whole paste back, as the user made it.
    QTest::keyClick(view.notesField()->input(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.notesField()->text(), QStringLiteral("before|after"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedNotes("A") == QStringLiteral("before|after"); }));
}

// The title has a bound of its own.
TEST_F(EditTaskTextLimit, aPasteIntoTheTitleIsBoundToo)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "T";
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));

    QApplication::clipboard()->setText(QString(3 * TaskDocument::maximumTitleBytes, u'w'));
    focus(view.titleField());
    QTest::keyClick(view.titleField()->input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.titleField()->text().size(), TaskDocument::maximumTitleBytes);
    EXPECT_TRUE(view.titleField()->text().startsWith(QStringLiteral("Tw")));
    EXPECT_TRUE(warned());
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return wait(db->fetchTask("A"))->title.size() == TaskDocument::maximumTitleBytes; }));
}

} // namespace
