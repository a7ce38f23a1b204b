#include "Components/Buttons/PickerButton.h"
#include "Components/DatePicker/DatePickerHeader.h"
#include "Components/DatePicker/DatePickerView.h"
#include "Components/DatePicker/DaySelectionView.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/FocusBinding.h"
#include "Components/RecurrencePicker/RecurrenceSelectionView.h"
#include "Components/TimeFields/TimeSelectorView.h"
#include "Components/TimePicker/TimePickerView.h"
#include "PickerTestSupport.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace PickerTest;
using namespace ComponentTest;
using DP = DatePickerFeature;

namespace {

// A store of the feature that also records what its views send.
template <typename F>
struct Recorded {
    std::shared_ptr<QList<typename F::Action>> sent = std::make_shared<QList<typename F::Action>>();
    arch::Store<F> store;

    explicit Recorded(typename F::State initial)
        : store(std::move(initial), [sent = sent](typename F::State& s, const typename F::Action& a) {
              sent->append(a);
              return arch::reducerOf<F>()(s, a);
          })
    {
    }
};

// ---- date picker ----

TEST(DatePickerView, ShowsTheMonthAroundTheDateAndSendsChevronsAndDays)
{
    // Now is 31 December 2025, 19:00 in New York (the test clock).
    const arch::Shared<Date> start(at(2026, 1, 6));
    const arch::Shared<Date> end(at(2026, 1, 9, 15));
    Recorded<DP> picker(DP::State(at(2026, 1, 7, 9, 5), end, start));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new DatePickerView(picker.store);
    column->addWidget(view);
    host.resize(300, view->heightForWidth(300));
    host.show();

    // On screen: onAppear, checkForSelectedDate, then the grid's own title.
    ASSERT_GE(picker.sent->size(), 3);
    EXPECT_EQ(picker.sent->at(0), DP::Action(DP::OnAppear{}));
    EXPECT_EQ(picker.sent->at(1), DP::Action(DP::CheckForSelectedDate{}));
    EXPECT_EQ(picker.store.state().startTimeString, QStringLiteral("09:05"));
    EXPECT_EQ(picker.store.state().monthTitle, QStringLiteral("January, 2026"));
    EXPECT_EQ(view->header()->monthTitle(), QStringLiteral("January, 2026"));

    QStringList initials;
    for (QLabel* label : view->weekdayLabels())
        initials << label->text();
    EXPECT_EQ(initials, (QStringList{"S", "M", "T", "W", "T", "F", "S"}));
    EXPECT_EQ(view->weekdayLabels().first()->accessibleName(), QStringLiteral("Sunday"));

    const QList<DaySelectionView*> days = view->dayViews();
    ASSERT_EQ(days.size(), 42);
    // 28 December 2025 opens the grid; the 31st is today (a star), the 7th is chosen.
    EXPECT_EQ(days.at(0)->numberText(), QStringLiteral("28"));
    EXPECT_TRUE(days.at(3)->isToday());
    EXPECT_EQ(days.at(3)->numberText(), QString());
    EXPECT_EQ(days.at(3)->numberColor(), Theme::neutral());
    EXPECT_EQ(days.at(2)->numberColor(), Theme::customGray()); // past
    EXPECT_EQ(days.at(20)->numberColor(), Theme::neutral());   // future, outside an overlay
    EXPECT_TRUE(days.at(10)->showsSelectionMark());
    EXPECT_EQ(days.at(10)->numberColor(), QColor(Qt::white));
    EXPECT_EQ(days.at(4)->daySelection().monthAbbreviation, QStringLiteral("JAN"));
    EXPECT_EQ(days.at(4)->abbreviationColor(), Theme::neutral());
    EXPECT_EQ(days.at(35)->daySelection().monthAbbreviation, QStringLiteral("FEB"));
    // The band runs 6 to 9 January, rounded only at its ends.
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(days.at(i)->bandOpacity() > 0, i >= 9 && i <= 12) << i;
    EXPECT_EQ(days.at(9)->leadingRadius(), 6);
    EXPECT_EQ(days.at(9)->trailingRadius(), 0);
    EXPECT_EQ(days.at(11)->leadingRadius(), 0);
    EXPECT_EQ(days.at(11)->trailingRadius(), 0);
    EXPECT_EQ(days.at(12)->trailingRadius(), 6);
    EXPECT_EQ(days.at(20)->leadingRadius(), 6);
    // Neighbouring cells meet, so the band is one piece across a row.
    EXPECT_EQ(days.at(9)->geometry().right() + 1, days.at(10)->geometry().left());
    EXPECT_NEAR(days.at(9)->width(), days.at(9)->height(), 1);
    screenshots(&host, QStringLiteral("DatePicker"));

    // The shared range is read when drawn: the embedding feature moves it.
    start.set(at(2026, 1, 20));
    end.set(at(2026, 1, 20, 23));
    EXPECT_EQ(days.at(23)->leadingRadius(), 6);
    EXPECT_EQ(days.at(23)->trailingRadius(), 6);
    EXPECT_EQ(days.at(9)->bandOpacity(), 0);
    // An end before the start: only those two days carry the band.
    end.set(at(2026, 1, 15));
    int banded = 0;
    for (DaySelectionView* day : days)
        banded += day->bandOpacity() > 0;
    EXPECT_EQ(banded, 2);

    // Hover shows the band on any day.
    hover(days.at(30), true);
    EXPECT_EQ(days.at(30)->bandOpacity(), 0.25);
    hover(days.at(30), false);
    EXPECT_EQ(days.at(30)->bandOpacity(), 0);

    picker.sent->clear();
    QTest::mouseClick(view->header()->forwardChevron(), Qt::LeftButton);
    EXPECT_EQ(picker.sent->first(), DP::Action(DP::AddToMonthDifference{1}));
    EXPECT_EQ(picker.store.state().currentMonthDifference, 1);
    EXPECT_EQ(view->header()->monthTitle(), QStringLiteral("February, 2026"));
    // February 2026 opens on a Sunday: the chosen 7 January is not among its days.
    for (DaySelectionView* day : view->dayViews())
        EXPECT_FALSE(day->showsSelectionMark());

    // A trailing day of the next month is clicked like any other.
    picker.sent->clear();
    QTest::mouseClick(view->dayViews().at(40), Qt::LeftButton);
    EXPECT_EQ(picker.sent->first(), DP::Action(DP::DateSelected{at(2026, 3, 6)}));
    EXPECT_EQ(picker.store.state().selectedDate, at(2026, 3, 6));
    EXPECT_EQ(picker.store.state().currentMonthDifference, 0);
    EXPECT_EQ(view->header()->monthTitle(), QStringLiteral("March, 2026"));

    QTest::mouseClick(view->header()->backwardChevron(), Qt::LeftButton);
    QTest::mouseClick(view->header()->backwardChevron(), Qt::LeftButton);
    QTest::mouseClick(view->header()->backwardChevron(), Qt::LeftButton);
    EXPECT_EQ(picker.store.state().currentMonthDifference, -3);
    EXPECT_EQ(view->header()->monthTitle(), QStringLiteral("December, 2025"));
}

// The grid is one Tab stop, the day the keyboard is on; the arrow keys move between the days (and
// the grid between months), Return and Space pick. Every day keeps its accessible name.
TEST(DatePickerView, TheGridIsOneTabStopTheArrowsMoveBetweenDaysAndReturnOrSpacePicks)
{
    // Now is 31 December 2025, 19:00 in New York (the test clock).
    Recorded<DP> picker(DP::State::withNewRange(at(2026, 1, 7)));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* before = new QLineEdit(&host);
    auto* view = new DatePickerView(picker.store, 0, true, &host);
    auto* after = new QLineEdit(&host);
    column->addWidget(before);
    column->addWidget(view);
    column->addWidget(after);
    // The window's own Left and Right, as the planner's week arrows: a focused day keeps those keys.
    int weekMoves = 0;
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right}) {
        auto* shortcut = new QShortcut(QKeySequence(key), &host);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [&weekMoves] { ++weekMoves; });
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const QList<DaySelectionView*> days = view->dayViews();
    ASSERT_EQ(days.size(), 42);
    EXPECT_EQ(days.at(0)->accessibleName(), QStringLiteral("Sunday, December 28, 2025"));
    EXPECT_EQ(days.at(3)->accessibleName(), QStringLiteral("Today, Wednesday, December 31, 2025"));
    for (DaySelectionView* day : days)
        EXPECT_FALSE(day->accessibleName().isEmpty());

    auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    };
    auto focusedDay = [&]() -> std::string {
        auto* day = qobject_cast<DaySelectionView*>(QApplication::focusWidget());
        return day ? day->accessibleName().toStdString() : "(no day)";
    };
    // Tab from the field before the picker to the one after it: the chevrons and one day, the selected one.
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    QList<QWidget*> chain;
    for (int i = 0; i < 60 && !after->hasFocus(); ++i) {
        press(Qt::Key_Tab);
        chain << QApplication::focusWidget();
    }
    ASSERT_TRUE(after->hasFocus());
    ASSERT_EQ(chain.size(), 4);
    EXPECT_EQ(chain.at(0)->accessibleName(), QStringLiteral("Previous month"));
    EXPECT_EQ(chain.at(1)->accessibleName(), QStringLiteral("Next month"));
    EXPECT_EQ(chain.at(2)->accessibleName(), QStringLiteral("Wednesday, January 7, 2026, selected"));
    EXPECT_EQ(view->tabStop(), days.at(10));

    // The arrows, Home and End move between days; Tab leaves the grid, Shift+Tab comes back to the same day.
    press(Qt::Key_Backtab);
    struct Step {
        int key;
        const char* day;
    };
    const Step steps[] = {
        {Qt::Key_Right, "Thursday, January 8, 2026"}, {Qt::Key_Down, "Thursday, January 15, 2026"},
        {Qt::Key_Left, "Wednesday, January 14, 2026"}, {Qt::Key_Up, "Wednesday, January 7, 2026, selected"},
        {Qt::Key_Home, "Sunday, January 4, 2026"},     {Qt::Key_End, "Saturday, January 10, 2026"},
        {Qt::Key_Left, "Friday, January 9, 2026"},
    };
    for (const Step& step : steps) {
        press(step.key);
        EXPECT_EQ(focusedDay(), step.day);
    }
    EXPECT_EQ(weekMoves, 0);
    press(Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    press(Qt::Key_Backtab);
    EXPECT_EQ(focusedDay(), "Friday, January 9, 2026");
    EXPECT_TRUE(picker.store.state().selectedDate == at(2026, 1, 7)) << "moving picks nothing";

    // Past the last week shown the grid turns to the next month; Page Up goes back a month.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(focusedDay(), "Friday, February 13, 2026");
    EXPECT_EQ(view->header()->monthTitle(), QStringLiteral("February, 2026"));
    press(Qt::Key_PageUp);
    EXPECT_EQ(focusedDay(), "Tuesday, January 13, 2026");
    EXPECT_EQ(view->header()->monthTitle(), QStringLiteral("January, 2026"));

    // Return picks the day; the picked day stays the Tab stop. Space picks too.
    picker.sent->clear();
    press(Qt::Key_Return);
    EXPECT_EQ(picker.sent->value(0), DP::Action(DP::DateSelected{at(2026, 1, 13)}));
    EXPECT_EQ(focusedDay(), "Tuesday, January 13, 2026, selected");
    press(Qt::Key_Right);
    picker.sent->clear();
    press(Qt::Key_Space);
    EXPECT_EQ(picker.sent->value(0), DP::Action(DP::DateSelected{at(2026, 1, 14)}));
    EXPECT_EQ(view->tabStop()->accessibleName(), QStringLiteral("Wednesday, January 14, 2026, selected"));
    int stops = 0;
    for (DaySelectionView* day : view->dayViews())
        stops += (day->focusPolicy() & Qt::TabFocus) != 0;
    EXPECT_EQ(stops, 1);

    // Inside an overlay: white header and future days, grey past days.
    EXPECT_EQ(view->header()->textColor(), QColor(Qt::white));
    EXPECT_EQ(view->header()->backwardChevron()->symbolColor(), QColor(Qt::white));
    EXPECT_EQ(view->dayViews().at(20)->numberColor(), QColor(Qt::white));
    EXPECT_EQ(view->dayViews().at(2)->numberColor(), Theme::readableOn(Theme::customGray(), true))
        << "the grey that reads on the dark overlay";
}

TEST(DatePickerHeader, ChevronHoverFillsAndEveryClickRuns)
{
    int back = 0;
    int forward = 0;
    DatePickerHeader header(QString(), [&] { ++back; }, [&] { ++forward; }, false);
    header.resize(280, 28);
    header.show();
    DatePickerChevron* left = header.backwardChevron();
    DatePickerChevron* right = header.forwardChevron();
    EXPECT_EQ(left->size(), QSize(28, 28));
    // An empty title still leaves both chevrons at the trailing edge.
    EXPECT_EQ(right->geometry().right(), header.width() - 1 - 4);
    EXPECT_EQ(left->fillColor(), QColor(Qt::transparent));
    hover(left, true);
    EXPECT_EQ(left->fillColor(), Theme::withOpacity(Theme::customGray(), 0.35));
    hover(left, false);
    hover(right, true);
    EXPECT_EQ(right->fillColor(), Theme::hover());
    hover(right, false);
    EXPECT_EQ(right->fillColor(), QColor(Qt::transparent));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(right, Qt::LeftButton);
    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(forward, 3);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(header.textColor(), Theme::neutral());
}

// ---- time picker ----

// A choice made with the pointer closes the list under it; opened again elsewhere, the
// chosen row does not look hovered (it would read as the value).
TEST(Pickers, ARowChosenWithThePointerIsNotHoveredWhenItsListOpensAgain)
{
    QWidget window;
    window.resize(360, 900);
    auto* popup = new QWidget(&window);
    auto* column = new QVBoxLayout(popup);
    auto* times = new TimePickerView([&](Date) { popup->hide(); }, false, at(2026, 2, 3, 16, 40), std::nullopt);
    column->addWidget(times);
    const arch::Shared<Date> start(at(2026, 1, 6)), end(at(2026, 1, 6));
    Recorded<DP> picker(DP::State(at(2026, 1, 7, 9, 5), end, start));
    auto* days = new DatePickerView(picker.store);
    column->addWidget(days);
    popup->setGeometry(0, 0, 340, 880);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* name;
        QWidget* row;
        std::function<bool()> hovered;
    };
    const Case cases[] = {
        {"time row", times->rows().at(1), [&] { return times->rows().at(1)->isHovering(); }},
        {"day", days->dayViews().at(10), [&] { return days->dayViews().at(10)->isHovering(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popup->show();
        QApplication::processEvents();
        const QPoint centre = c.row->rect().center();
        QTest::mouseMove(c.row, centre);
        ASSERT_TRUE(TestSupport::waitUntil(c.hovered));
        QTest::mouseClick(c.row, Qt::LeftButton, {}, centre);
        popup->hide();
        // The pointer moves off, outside the closed list, and the list opens again.
        QTest::mouseMove(&window, QPoint(352, 890));
        popup->show();
        QApplication::processEvents();
        EXPECT_FALSE(c.hovered());
    }
}

TEST(TimePickerView, ListsTheDayAndReportsAClick)
{
    QList<Date> reported;
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* view = new TimePickerView([&](Date d) { reported << d; }, false, at(2026, 2, 3, 16, 40), std::nullopt);
    column->addWidget(view);
    host.show();
    EXPECT_EQ(view->size(), QSize(160, 400));
    ASSERT_EQ(view->rows().size(), 96);
    EXPECT_EQ(view->rows().first()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(view->rows().last()->text(), QStringLiteral("23:45"));
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0); // opens at the first row
    for (PickerButton* row : view->rows())
        EXPECT_FALSE(row->isSelected());
    screenshots(&host, QStringLiteral("TimePicker"));

    PickerButton* row = view->row(at(2026, 2, 3, 10, 30));
    ASSERT_TRUE(row);
    view->scrollArea()->ensureWidgetVisible(row);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(reported, QList<Date>{at(2026, 2, 3, 10, 30)});
    EXPECT_EQ(view->store().state().selectedDate, at(2026, 2, 3, 10, 30));
    EXPECT_TRUE(row->isSelected());
    QTest::mouseClick(row, Qt::LeftButton); // the selected row again: reported again
    EXPECT_EQ(reported.size(), 2);

    // Every row is a Tab stop with its time as name.
    const QList<QWidget*> chain = tabChain(&host);
    ASSERT_EQ(chain.size(), 96);
    EXPECT_EQ(chain.at(1)->accessibleName(), QStringLiteral("00:15"));
}

TEST(TimePickerView, OpensAtTheSelectedTimeAndFollowsALaterSelection)
{
    {
        // 10:07 is no row: nothing marked, the list stays at its top.
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* view = new TimePickerView({}, false, at(2026, 2, 3, 9), at(2026, 2, 3, 10, 7));
        column->addWidget(view);
        host.show();
        EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0);
        for (PickerButton* row : view->rows())
            EXPECT_FALSE(row->isSelected());
    }
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* view = new TimePickerView({}, false, at(2026, 2, 3, 9), at(2026, 2, 3, 18));
    column->addWidget(view);
    host.show();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    PickerButton* evening = view->row(at(2026, 2, 3, 18));
    ASSERT_TRUE(evening);
    EXPECT_TRUE(evening->isSelected());
    // Just into view: its bottom edge at the viewport's bottom.
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(evening->y() + evening->height() - bar->value(), view->scrollArea()->viewport()->height());

    // A later selection scrolls there with an animation.
    view->store().send(TimePickerFeature::TimeButtonTapped{at(2026, 2, 3, 2)});
    EXPECT_TRUE(view->row(at(2026, 2, 3, 2))->isSelected());
    EXPECT_FALSE(evening->isSelected());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return bar->value() == view->row(at(2026, 2, 3, 2))->y(); }));

    // Switching to end times keeps the selection and lists the ends of the start.
    view->store().send(TimePickerFeature::UpdateForEndTime{true, at(2026, 2, 3, 9, 10)});
    ASSERT_EQ(view->rows().size(), 95);
    EXPECT_EQ(view->rows().first()->text(), QStringLiteral("09:25"));
    EXPECT_EQ(view->store().state().selectedDate, at(2026, 2, 3, 2));
    EXPECT_EQ(view->rows().first()->accessibleName(), QStringLiteral("09:25, 15m"));
    screenshots(&host, QStringLiteral("TimePickerEnd"));
}

// ---- time fields ----

struct Fields {
    FocusBinding focus;
    QList<std::pair<Date, Date>> reported;
    QWidget host;
    TimeSelectorView* view;

    Fields(Date start, Date end)
    {
        auto* column = new QVBoxLayout(&host);
        view = new TimeSelectorView(&focus, start, end, [this](Date s, Date e) { reported.append({s, e}); });
        column->addWidget(view);
        host.resize(420, 60);
        host.show();
    }

    void type(EditorTextField* field, const QString& text)
    {
        field->input()->selectAll();
        QTest::keyClick(field->input(), Qt::Key_Delete);
        QTest::keyClicks(field->input(), text);
    }
    void submit(EditorTextField* field)
    {
        focus.setValue(field == view->startField() ? QStringLiteral("startTime") : QStringLiteral("endTime"));
        QTest::keyClick(field->input(), Qt::Key_Return);
    }
};

TEST(TimeSelectorView, ShowsTheTimesAndTakesATypedStartOver)
{
    Fields f(at(2026, 2, 2, 9), at(2026, 2, 2, 10));
    EXPECT_EQ(f.view->startField()->text(), QStringLiteral("09:00"));
    EXPECT_EQ(f.view->endField()->text(), QStringLiteral("10:00"));
    EXPECT_TRUE(f.view->isStartTimeValid());
    EXPECT_TRUE(f.view->isEndTimeValid());
    EXPECT_EQ(f.view->startField()->input()->accessibleName(), QStringLiteral("Start Time"));
    EXPECT_EQ(f.view->endField()->input()->accessibleName(), QStringLiteral("End Time"));
    const QList<QWidget*> chain = tabChain(&f.host);
    EXPECT_EQ(chain, (QList<QWidget*>{f.view->startField()->input(), f.view->endField()->input()}));
    screenshots(&f.host, QStringLiteral("TimeFields"));

    // A typed start keeps the item's length, as one chosen from the list does, also past the end.
    f.type(f.view->startField(), QStringLiteral("9pm"));
    EXPECT_TRUE(f.view->isStartTimeValid());
    f.type(f.view->startField(), QStringLiteral("8"));
    f.submit(f.view->startField());
    EXPECT_EQ(f.reported, (QList<std::pair<Date, Date>>{{at(2026, 2, 2, 8), at(2026, 2, 2, 9)}}));
    EXPECT_EQ(f.view->endField()->text(), QStringLiteral("09:00"));
    EXPECT_EQ(f.focus.value(), QString());
    f.type(f.view->startField(), QStringLiteral("11:30"));
    f.submit(f.view->startField());
    EXPECT_EQ(f.reported.last(), (std::pair{at(2026, 2, 2, 11, 30), at(2026, 2, 2, 12, 30)}));
    EXPECT_EQ(f.view->endField()->text(), QStringLiteral("12:30"));
    EXPECT_TRUE(f.view->isStartTimeValid());
    EXPECT_TRUE(f.view->isEndTimeValid());

    // Refused: the error look, no report, the focus cleared all the same.
    const qsizetype reports = f.reported.size();
    f.type(f.view->startField(), QStringLiteral("24"));
    EXPECT_EQ(f.view->startField()->borderColor(), Theme::customRed());
    screenshots(&f.host, QStringLiteral("TimeFieldsError"));
    f.submit(f.view->startField());
    EXPECT_FALSE(f.view->isStartTimeValid());
    EXPECT_EQ(f.reported.size(), reports);
    EXPECT_EQ(f.focus.value(), QString());
    EXPECT_EQ(f.view->internalStartDate(), at(2026, 2, 2, 11, 30));
    EXPECT_EQ(f.view->refusal(EditorField::startTime), "\"24\" is not a time.");
}

TEST(TimeSelectorView, AnEndIsNeverPutASecondDayAfterTheStart)
{
    Fields f(at(2026, 2, 2, 22), at(2026, 2, 2, 23));
    f.type(f.view->endField(), QStringLiteral("01:00"));
    EXPECT_TRUE(f.view->isEndTimeValid());
    f.submit(f.view->endField());
    EXPECT_EQ(f.reported.last(), (std::pair{at(2026, 2, 2, 22), at(2026, 2, 3, 1)}));
    // The end is now past midnight; a later end time stays on that next day (4 hours, not 28).
    f.type(f.view->endField(), QStringLiteral("2am"));
    f.submit(f.view->endField());
    EXPECT_EQ(f.reported.last(), (std::pair{at(2026, 2, 2, 22), at(2026, 2, 3, 2)}));
    EXPECT_EQ(f.reported.last().second.timeIntervalSince(f.reported.last().first), 4 * 3600);
    // The start's own time: a whole day.
    f.type(f.view->endField(), QStringLiteral("22:00"));
    f.submit(f.view->endField());
    EXPECT_EQ(f.reported.last().second, at(2026, 2, 3, 22));
    // Garbage: refused, the end kept.
    const qsizetype reports = f.reported.size();
    f.type(f.view->endField(), QStringLiteral("soon"));
    EXPECT_FALSE(f.view->isEndTimeValid());
    f.submit(f.view->endField());
    EXPECT_EQ(f.reported.size(), reports);
    EXPECT_EQ(f.view->internalEndDate(), at(2026, 2, 3, 22));
    EXPECT_EQ(f.view->endField()->text(), QStringLiteral("soon"));
}

TEST(TimeSelectorView, FollowsTheEmbeddingViewWithoutReportingIt)
{
    Fields f(at(2026, 2, 2, 9), at(2026, 2, 2, 10));
    f.type(f.view->endField(), QStringLiteral("11:00"));
    f.focus.clear(); // the focus key cleared while the input never held the keyboard
    EXPECT_TRUE(f.reported.isEmpty());
    EXPECT_EQ(f.view->internalEndDate(), at(2026, 2, 2, 10));

    f.view->setStartDate(at(2026, 2, 5, 7, 45));
    EXPECT_EQ(f.view->startField()->text(), QStringLiteral("07:45"));
    f.view->setEndDate(at(2026, 2, 5, 8, 15));
    EXPECT_EQ(f.view->endField()->text(), QStringLiteral("08:15"));
    EXPECT_TRUE(f.reported.isEmpty());
    // Spaces and line breaks around a time are ignored.
    f.type(f.view->startField(), QStringLiteral(" 6:30"));
    f.submit(f.view->startField());
    EXPECT_EQ(f.reported.last(), (std::pair{at(2026, 2, 5, 6, 30), at(2026, 2, 5, 7)}));
}

// ---- recurrence picker ----

TEST(RecurrenceSelectionView, FourRowsWithTheirDaysAndAClickChoosesOne)
{
    Recorded<RecurrenceSelectionFeature> picker(
        RecurrenceSelectionFeature::State(QStringLiteral("monthly"), at(2024, 3, 5, 10)));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new RecurrenceSelectionView(picker.store);
    column->addWidget(view);
    host.resize(280, view->sizeHint().height());
    host.show();
    QStringList names;
    for (PickerButton* row : view->rows())
        names << row->accessibleName();
    EXPECT_EQ(names, (QStringList{"Every day", "Every week, On Tuesday", "Every month, On the 5th",
                                  "Every year, On March 5th"}));
    EXPECT_EQ(view->row(QStringLiteral("Custom...")), nullptr);
    EXPECT_TRUE(view->row(QStringLiteral("Monthly"))->isSelected());
    EXPECT_FALSE(view->row(QStringLiteral("Weekly"))->isSelected());
    EXPECT_EQ(tabChain(&host).size(), 4);
    // Four rows fit: no scroll indicator once the layout has settled.
    QScrollBar* bar = view->findChild<QScrollArea*>()->verticalScrollBar();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !bar->isVisible(); }));
    screenshots(&host, QStringLiteral("RecurrencePicker"));

    QTest::mouseClick(view->row(QStringLiteral("Weekly")), Qt::LeftButton);
    EXPECT_EQ(picker.sent->value(0),
              RecurrenceSelectionFeature::Action(RecurrenceSelectionFeature::IntervalButtonTapped{"Weekly"}));
    EXPECT_TRUE(view->row(QStringLiteral("Weekly"))->isSelected());
    EXPECT_FALSE(view->row(QStringLiteral("Monthly"))->isSelected());

    // Without a start date: titles only.
    RecurrenceSelectionView bare{arch::Store<RecurrenceSelectionFeature>(RecurrenceSelectionFeature::State())};
    for (PickerButton* row : bare.rows()) {
        EXPECT_FALSE(row->accessibleName().contains(QStringLiteral("On"))) << row->accessibleName().toStdString();
        EXPECT_FALSE(row->isSelected());
    }
}

} // namespace
