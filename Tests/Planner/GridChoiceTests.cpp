// The grid acts on the block the user chose last, however it was chosen, and
// what it does reaches the calendar files.
#include "TimedBlocksFixture.h"

#include "Components/Alert/AlertView.h"
#include "Events/EventEditorView.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace PlannerTest;
using namespace TimedBlocksViewTests;

namespace {

void writeDailySeries(const QString& root, const QString& uid)
{
    const QString body = QStringLiteral(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
        "DTSTAMP:20250101T000000Z\r\nDTSTART;TZID=America/New_York:20250304T150000\r\n"
        "DTEND;TZID=America/New_York:20250304T160000\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n")
                             .arg(uid);
    QFile file(root + QStringLiteral("/home/") + uid + QStringLiteral(".ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body.toUtf8());
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Events of the calendar folder, Wednesday 5 March: a stand-up at 9:00 and a review at 11:00,
// the report task at 10:00 between them, and a daily series at 15:00 from Tuesday to Thursday.
class GridChoiceTest : public TimedBlocksViewTest {
protected:
    void SetUp() override
    {
        TimedBlocksViewTest::SetUp();
        SharedKey::allEvents().set({});
        writeEvent(root, "home", "standup", "Stand-up", "20250305T090000", "20250305T093000");
        writeEvent(root, "home", "review", "Review", "20250305T110000", "20250305T120000");
        writeDailySeries(root, "daily");
        for (int day : {4, 5, 6})
            loadDay(at(2025, 3, day));
        const Event any = SharedKey::allEvents()->first();
        SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(
            {UserCalendar(AccessRole::owner, "3E95FF", any.calendarID, "Home", CalendarSource::appleCalendar())}));
    }
    QString idOf(const QString& title, int day) const
    {
        for (const Event& e : SharedKey::allEvents().value())
            if (e.title == title && PlannerGeometry::sameDay(e.startDate, at(2025, 3, day), calendar()))
                return e.id;
        ADD_FAILURE() << "no " << title.toStdString();
        return {};
    }
    void openWeekWithTheKeyboard()
    {
        open(PlannerLayout::week);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7 && blocks(3)->items().size() == 4; }));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        grid()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(grid()->hasFocus());
    }
    std::string keyItem() const
    {
        const auto item = grid()->keyItem();
        return item ? std::to_string(item->column) + "/" + item->id.toStdString() : std::string("(none)");
    }
    QString home() const { return root + QStringLiteral("/home/"); }
};

// Arrows on the stand-up, then a click on the review: Return and Delete act on the review,
// the one clicked last, and the keyboard goes on from the block after it.
TEST_F(GridChoiceTest, ReturnAndDeleteActOnTheBlockClickedAfterTheArrows)
{
    openWeekWithTheKeyboard();
    const QString standup = idOf("Stand-up", 5);
    const QString review = idOf("Review", 5);
    // From Tuesday's daily one to Wednesday's, then up in time.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up})
        QTest::keyClick(grid(), key);
    ASSERT_EQ(keyItem(), "3/" + standup.toStdString());

    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, rectOf(3, review).center().toPoint());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents().value() == QStringList{review}; }));
    EXPECT_EQ(keyItem(), "3/" + review.toStdString());
    grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid(), Qt::Key_Return);
    arch::drainEventLoop();
    EXPECT_EQ(SharedKey::selectedEvents().value(), QStringList{review}) << "Return opened another block";

    grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid(), Qt::Key_Delete);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFile::exists(home() + "review.ics"); }))
        << "the clicked review is still in its file";
    EXPECT_TRUE(QFile::exists(home() + "standup.ics")) << "the block reached by the arrows was deleted";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return blocks(3)->items().size() == 3; }));
    // The daily one at 15:00 came after the review.
    EXPECT_EQ(keyItem(), "3/" + idOf("Daily", 5).toStdString());
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_EQ(keyItem(), "3/t1");
}

// Delete on an occurrence of a repeating event asks which occurrences, as the editor's own
// Delete does, whether its block was clicked or reached by the arrows with no editor open;
// "this event" leaves the others in the file.
TEST_F(GridChoiceTest, DeleteOnAnOccurrenceAsksWhichOccurrences)
{
    for (bool click : {true, false}) {
        SCOPED_TRACE(click ? "clicked" : "reached by the arrows");
        writeDailySeries(root, "daily");
        for (int day : {4, 5, 6})
            loadDay(at(2025, 3, day));
        SharedKey::selectedEvents().set({});
        openWeekWithTheKeyboard();
        const QString thursday = idOf("Daily", 6);
        if (click) {
            QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, rectOf(4, thursday).center().toPoint());
            ASSERT_TRUE(
                TestSupport::waitUntil([&] { return SharedKey::selectedEvents().value() == QStringList{thursday}; }));
            grid()->setFocus(Qt::TabFocusReason);
        } else {
            for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right})
                QTest::keyClick(grid(), key);
            ASSERT_EQ(keyItem(), "4/" + thursday.toStdString());
        }
        QTest::keyClick(grid(), Qt::Key_Delete);
        QDialog* sheet = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            for (EventEditorView* editor : view->findChildren<EventEditorView*>())
                if (editor->isVisible() && editor->deleteConfirmation())
                    sheet = editor->deleteConfirmation();
            return sheet != nullptr;
        })) << "Delete did not ask";
        EXPECT_FALSE(fileText(home() + "daily.ics").contains("EXDATE"));
        auto* alert = sheet->findChild<AlertView*>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), "Delete repeating \"Daily\" event?");
        QTest::mouseClick(alert->actionButton(), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return fileText(home() + "daily.ics").contains("EXDATE"); }));
        const QByteArray text = fileText(home() + "daily.ics");
        EXPECT_TRUE(text.contains("20250306T150000")) << text.toStdString();
        EXPECT_TRUE(text.contains("RRULE:FREQ=DAILY;COUNT=3"));
        view.reset();
        store.reset();
    }
}

// The arrows scroll the grid to the block they reach.
TEST_F(GridChoiceTest, TheArrowsScrollToTheCurrentBlock)
{
    openWeekWithTheKeyboard();
    QScrollArea* scroll = view->weekBoard()->scrollArea();
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(0); // the night, above the day's blocks
    QApplication::processEvents();
    ASSERT_GT(rectOf(3, idOf("Daily", 5)).top(), scroll->viewport()->height());
    auto shown = [&](const QString& id, int column) {
        const QRectF r = rectOf(column, id);
        const QPoint top = grid()->mapTo(scroll->widget(), r.topLeft().toPoint());
        const QPoint bottom = grid()->mapTo(scroll->widget(), r.bottomLeft().toPoint());
        const int from = scroll->verticalScrollBar()->value();
        return top.y() >= from && bottom.y() <= from + scroll->viewport()->height();
    };
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
        QTest::keyClick(grid(), key);
        const auto item = grid()->keyItem();
        ASSERT_TRUE(item);
        EXPECT_TRUE(shown(item->id, item->column)) << keyItem();
    }
}

} // namespace

namespace {

// A block grabbed below its top and dragged: the event moves by the pointer's travel, to the
// quarter hour, not to where the pointer ends. The press and moves are real; the platform's
// drag cannot run offscreen, so what it carries is dropped on the grid's drop target where the
// pointer ends.
TEST_F(GridChoiceTest, ADraggedEventMovesByThePointersTravel)
{
    std::unique_ptr<QMimeData> carried;
    TimedDayBlocks::setDragStarter([&](QWidget*, QMimeData* data) { carried.reset(data); });
    const struct {
        const char* name;
        double grab;       // points below the block's top
        QPoint travel;     // columns and points
        const char* start; // of the review, 11:00 to 12:00 on Wednesday
        const char* end;
    } cases[] = {
        {"grabbed 31 points down, an hour lower", 31, {0, 60}, "2025-03-05 12:00", "2025-03-05 13:00"},
        {"grabbed near the bottom, 50 points up", 50, {0, -50}, "2025-03-05 10:15", "2025-03-05 11:15"},
        {"a day on and 20 points lower", 20, {1, 20}, "2025-03-06 11:15", "2025-03-06 12:15"},
        {"late in the evening, into the next day", 10, {0, 12 * 60 + 10}, "2025-03-05 23:15", "2025-03-06 00:15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeEvent(root, "home", "review", "Review", "20250305T110000", "20250305T120000");
        for (int day : {5, 6})
            loadDay(at(2025, 3, day));
        open(PlannerLayout::week);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7 && blocks(3)->items().size() == 4; }));
        const QString review = idOf("Review", 5);
        const QRectF block = rectOf(3, review);
        const QPoint from(int(block.center().x()), int(block.top() + c.grab));
        const QPoint to = from + QPoint(int(c.travel.x() * grid()->columnRect(3).width()), c.travel.y());
        carried.reset();
        QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(grid(), from + QPoint(0, c.travel.y() > 0 ? 12 : -12));
        ASSERT_TRUE(carried) << "no drag began";
        const int column = grid()->columnAt(to);
        ASSERT_EQ(column, 3 + c.travel.x());
        ASSERT_TRUE(grid()->column(column).delegate->performDrop(carried.get(), grid()->toColumn(column, to),
                                                                 grid()->labelHeight()));
        const QString identifier = SharedKey::allEvents()->byId(review)->eventID;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const auto moved = storedEvent(identifier);
            return moved && text(moved->startDate) != "2025-03-05 11:00";
        }));
        EXPECT_EQ(text(storedEvent(identifier)->startDate), c.start);
        EXPECT_EQ(text(storedEvent(identifier)->endDate), c.end);
        QByteArray written = QByteArray(c.start).replace("-", "").replace(":", "").replace(" ", "T");
        const QByteArray file = fileText(home() + "review.ics");
        EXPECT_TRUE(file.contains("DTSTART;TZID=America/New_York:" + written + "00")) << file.toStdString();
        view.reset();
        store.reset();
    }
}

} // namespace
