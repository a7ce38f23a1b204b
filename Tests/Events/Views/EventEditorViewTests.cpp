// The event detail panel on the offscreen platform over a real store and a
// real calendar folder: what it shows, what a click sends, read-only events,
// the Join button and the deletion sheet.
#include "Events/Feature/EventTestSupport.h"
#include "Events/Feature/FakeGeocoder.h"

#include "Components/Support.h"

#include "Components/Alert/AlertView.h"
#include "Components/Alert/RecurringEventDeletionView.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/ResponseStatusSelector.h"
#include "Components/DatePicker/DatePickerView.h"
#include "Components/DatePicker/DaySelectionView.h"
#include "Components/TimeFields/TimeSelectorView.h"
#include "Events/CalendarPickerView.h"
#include "Events/EventEditorView.h"
#include "Events/LocationSuggestionListView.h"
#include "Platform/Settings/TypedSettings.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAccessible>
#include <QTest>

using namespace EventTest;

namespace {

// Looks only at the type of the logged actions, not at their values. The log grows over all panels
// a test opens, so a test that expects an action not to be sent clears it first or must know that
// none came earlier.
template <typename Case>
bool sent(const QList<F::Action>& log)
{
    return std::any_of(log.begin(), log.end(), [](const F::Action& a) { return std::holds_alternative<Case>(a); });
}

// Walks the log backwards and returns a copy of the newest match. Without a match it returns
// nullopt, which compares unequal to any action value, so an EXPECT_EQ on the result also fails
// when nothing was sent.
template <typename Case>
std::optional<Case> last(const QList<F::Action>& log)
{
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (const auto* found = std::get_if<Case>(&*it))
            return *found;
    return std::nullopt;
}

// Clicks 20 pixels from the left edge at half height instead of in the centre. The widget has to
// be wider than that for the click to land on it.
void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, widget->height() / 2));
}

// Each test opens panels on events of the fixture's calendar folder and then looks at three
// places: the widgets, the recorded actions in log, and the files or shared state the edits end
// in. Links that would be opened are collected in opens.
class EventEditorViewTest : public SystemFixture {
protected:
    // Writes the event's file first, because entry then looks the event up. The guests and the
    // link are added to the returned copy only, so they are not in the file. The second guest has
    // no display name, which makes the panel fall back to the address.
    Event meeting(const QString& uid = QStringLiteral("m"))
    {
        writeMeeting(uid);
        Event event = entry(QStringLiteral("home/") + uid, at(3, 20, 12));
        Participant me;
        me.email = QStringLiteral("mailto:me@x.org");
        me.displayName = QStringLiteral("Me");
        me.isSelf = true;
        me.status = ResponseStatus::accepted;
        Participant other;
        other.email = QStringLiteral("mailto:bo@x.org");
        other.status = ResponseStatus::declined;
        event.attendees = {me, other};
        event.url = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        return event;
    }

    // Builds a panel over a store with the real reducer, wrapped for recording. The caller owns
    // the view, and destroying it is how the tests close the panel, which can itself write text
    // that was typed but not yet saved.
    std::unique_ptr<EventEditorView> open(const Event& event)
    {
        auto c = control;
        auto record = log;
        const arch::Reducer<F::State, F::Action> editor = F::body();
        // The action is appended before the editor's reducer runs. A logged action therefore
        // proves that it was sent, not that it had an effect.
        arch::Reducer<F::State, F::Action> recording = [record, editor](F::State& s, const F::Action& a) {
            record->append(a);
            return editor(s, a);
        };
        auto opened = opens;
        return arch::withDependencies(
            [opened](arch::DependencyValues& d) {
                // The opener is set for this scope, in which the view is built, and again on the
                // store below. Either way a link ends in the same list and no browser starts;
                // returning true reports it as opened.
                d.set<arch::OpenURLProvider>([opened](const QUrl& url) {
                    opened->append(url);
                    return true;
                });
            },
            [&] {
                arch::Store<F> store(F::State(event), recording, [c, opened](arch::DependencyValues& d) {
                    d.set<CalendarControlProvider>(c);
                    d.set<arch::OpenURLProvider>([opened](const QUrl& url) {
                        opened->append(url);
                        return true;
                    });
                });
                auto view = std::make_unique<EventEditorView>(store);
                view->resize(760, 720);
                view->show();
                // Gives work queued by showing the panel one turn. Results that take longer are
                // not ready yet, so tests wait for those with waitUntil.
                QApplication::processEvents();
                return view;
            });
    }

    // Light and dark pictures of the panel; each is built in its scheme, as
    // the app builds a panel for the scheme of the moment.
    void screenshots(const Event& event, const QString& name, const std::function<void(EventEditorView&)>& prepare = {})
    {
        // Kept before the loop, because the dark pass replaces the application's palette and has
        // to put this one back.
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            if (dark) {
                VelCoreResources::setAppearance(Appearance::dark);
                QApplication::setPalette(ComponentTest::schemePalette());
            }
            {
                // The block destroys the panel before the light palette returns, so a panel built
                // dark is never switched while it lives. These panels go through open too, so
                // their actions land in the test's log.
                auto view = open(event);
                if (prepare)
                    prepare(*view);
                // Layouts asked for by the panel's first updates settle over a few turns.
                for (int turn = 0; turn < 3; ++turn)
                    QApplication::processEvents();
                TestSupport::saveScreenshot(view.get(), dark ? name + QStringLiteral("-dark") : name);
            }
            if (dark) {
                VelCoreResources::setAppearance(std::nullopt);
                QApplication::setPalette(light);
            }
        }
        QApplication::processEvents();
    }

    // Both lists are shared pointers because the reducer and the link openers hold copies of them,
    // which keeps the lists alive for as long as a store may still use them.
    std::shared_ptr<QList<F::Action>> log = std::make_shared<QList<F::Action>>();
    std::shared_ptr<QList<QUrl>> opens = std::make_shared<QList<QUrl>>();
};

TEST_F(EventEditorViewTest, ShowsTheEventAndItsPeopleAndOffersJoinForAMeetingLink)
{
    auto view = open(meeting());
    // The Join button is made only after the link has been examined, so the test waits for the
    // action and the widget together. Later lines use the button without a null check.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sent<F::UpdateVideoCall>(*log) && view->joinButton(); }));
    EXPECT_TRUE(sent<F::UpdateEditor>(*log));
    EXPECT_EQ(view->titleField()->text(), "Meeting");
    EXPECT_EQ(view->notesField()->text(), "Agenda");
    EXPECT_EQ(view->calendarRow()->shownText(), "Home");
    EXPECT_EQ(view->locationField()->text(), "Room 1");
    EXPECT_EQ(view->linkField()->text(), "https://meet.google.com/abc-defg-hij");
    // The user's own entry shows its display name; the other guest has none and shows the address
    // as stored, "mailto:" included.
    EXPECT_EQ(view->attendeeNames(), (QStringList{"Me", "mailto:bo@x.org"}));
    EXPECT_TRUE(view->controls()->isEnabled());
    // The folder keeps no replies: a system event offers none, though the user is a guest.
    EXPECT_EQ(view->replySelector(), nullptr);
    EXPECT_EQ(view->joinButton()->accessibleName(), "Join");
    screenshots(meeting(), QStringLiteral("EventEditorView"));

    click(view->joinButton());
    ASSERT_EQ(opens->size(), 1);
    EXPECT_EQ(opens->at(0), QUrl("https://meet.google.com/abc-defg-hij"));
    // What stands in the field is opened only while it is a meeting link.
    view->linkField()->setText(QStringLiteral("https://meet.google.com.evil.example/abc"));
    click(view->joinButton());
    EXPECT_EQ(opens->size(), 1);
}

// A new event, as a double click on the planner makes it: an empty title in
// the default calendar.
TEST_F(EventEditorViewTest, ANewEventShowsItsCalendarAndFullDayWithTheCursorInItsTitle)
{
    // No title and no calendar are set, so the panel's "Home" can only come from the default the
    // control chose.
    Event made;
    made.startDate = at(3, 20, 9, 30);
    made.endDate = at(3, 20, 10, 30);
    const QString id = awaitTask(control->createEvent(made));
    // The lookup is dereferenced at once, so the created event must already be in the shared
    // events when the task has finished.
    const Event event = *SharedKey::allEvents().value().byId(id);
    auto view = open(event);
    view->activateWindow();
    // Qt reports a focus widget only for the active window, so the focus check below depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_EQ(view->calendarRow()->shownText(), "Home");
    EXPECT_EQ(view->dateRow()->shownText(), "Fri, Mar 20, 2026");
    EXPECT_TRUE(view->controls()->isEnabled());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == view->titleField()->input(); }));
    screenshots(event, QStringLiteral("EventEditorView-newEvent"));
    EXPECT_TRUE(settled(event.id));
}

// Tab walks the panel in the order it is drawn: down the panel, and left to right along a line
// (the rows made anew after the rest came last before).
TEST_F(EventEditorViewTest, TabWalksThePanelInTheOrderItIsDrawn)
{
    auto view = open(meeting());
    // The Join button arrives after the rest of the panel. Starting the walk earlier could miss it
    // as a stop.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->joinButton() != nullptr; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->titleField()->input()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == view->titleField()->input(); }));
    struct Stop {
        QString name;
        QPoint at;
    };
    QList<Stop> stops;
    // The walk ends when focus leaves the controls or comes back to the title; the title is
    // allowed at i = 0 because it is the first stop. The limit of 20 ends the loop if focus never
    // comes round.
    for (int i = 0; i < 20; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w || !view->controls()->isAncestorOf(w) || (i > 0 && w == view->titleField()->input()))
            break;
        // Centres are mapped into the panel's coordinates, since the stops have different parents
        // and their own positions could not be compared.
        stops.append({w->accessibleName(), w->mapTo(view.get(), w->rect().center())});
        QTest::keyClick(w, Qt::Key_Tab);
    }
    QStringList names;
    for (const Stop& stop : stops)
        names.append(stop.name);
    SCOPED_TRACE(names.join(u',').toStdString());
    // These names also make sure that the walk got far enough: with fewer than two stops the order
    // check below would compare nothing.
    for (const QString& wanted : {QStringLiteral("Calendar"), QStringLiteral("Date"), QStringLiteral("Join"),
                                  QStringLiteral("Delete Event")})
        EXPECT_TRUE(names.contains(wanted)) << wanted.toStdString();
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QPoint before = stops[i - 1].at;
        const QPoint here = stops[i].at;
        // Controls of different heights on one line need not have equal centres, so a difference
        // under 6 pixels counts as the same line. From y 100 to 104 x has to grow; from 100 to 106
        // is a step down.
        const bool sameLine = std::abs(here.y() - before.y()) < 6;
        EXPECT_TRUE(sameLine ? here.x() > before.x() : here.y() > before.y())
            << stops[i - 1].name.toStdString() << " then " << stops[i].name.toStdString();
    }
}

TEST_F(EventEditorViewTest, ALinkOfNoPlatformShowsNoJoinButton)
{
    Event event = meeting();
    // The host is example.com and the meeting address stands only in the query, so a plain search
    // of the text for a known host would wrongly find a match.
    event.url = QUrl(QStringLiteral("https://example.com/?next=https://zoom.us/j/1"));
    auto view = open(event);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sent<F::UpdateVideoCall>(*log); }));
    // The link has been examined by now. One more turn lets a button that was wrongly made appear
    // before its absence is checked.
    QApplication::processEvents();
    EXPECT_EQ(view->joinButton(), nullptr);
}

TEST_F(EventEditorViewTest, AnEventInAReadOnlyOrUnknownCalendarCannotBeEdited)
{
    struct Case {
        const char* name;
        std::optional<AccessRole> role; // none: the calendar is not in the list
        bool editable;
    };
    for (const Case& c : {Case{"owner", AccessRole::owner, true}, Case{"writer", AccessRole::writer, true},
                          Case{"reader", AccessRole::reader, false},
                          Case{"freeBusyReader", AccessRole::freeBusyReader, false},
                          Case{"unknown", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        // The event first: reading it lists the folder's calendars, which the case then replaces.
        const Event event = meeting();
        if (c.role)
            setCalendars({calendar(QStringLiteral("home"), *c.role, CalendarSource::appleCalendar(), "Home")});
        else
            setCalendars({});
        // Without this the CloseSelectors of an earlier case would satisfy the check for this one.
        log->clear();
        auto view = open(event);
        EXPECT_EQ(view->controls()->isEnabled(), c.editable);
        EXPECT_EQ(view->titleField()->isEnabled(), c.editable);
        // A calendar missing from the list has no name to show, so the row says "Error" instead.
        if (!c.role) {
            EXPECT_EQ(view->calendarRow()->shownText(), "Error");
        }
        // A click on the column still closes the side panels.
        QTest::mouseClick(view->detailsColumn(), Qt::LeftButton, {}, QPoint(120, 60));
        EXPECT_TRUE(sent<F::CloseSelectors>(*log));
        if (!c.editable) {
            // The row is disabled here, so the click must not come through as a tap. Editable
            // cases are left out because there the tap is expected.
            click(view->calendarRow());
            EXPECT_FALSE(sent<F::CalendarFieldTapped>(*log));
        }
        // The name is a char pointer; wrapping it in std::string compares the characters and not
        // the addresses.
        if (std::string(c.name) == "reader")
            screenshots(meeting(), QStringLiteral("EventEditorView-readOnly"));
    }
}

// Text as another program escaped it shows as written; Return in a title
// left as it was writes nothing, and a changed one is one revision.
TEST_F(EventEditorViewTest, EscapedTextShowsAsWrittenAndReturnInAnUnchangedTitleWritesNothing)
{
    // After C++ unescaping the file holds "\," and "\;" in the summary, and "\n" and "\\" in the
    // description. Read back, these are a comma, a semicolon, a line break and a single backslash.
    write(home, QStringLiteral("lunch"),
          QStringLiteral("BEGIN:VEVENT\nUID:lunch\nSUMMARY:Lunch\\, then review\\; bring notes\n"
                         "DESCRIPTION:first\\nsecond\\\\third\nDTSTART;TZID=America/New_York:20260320T120000\n"
                         "DTEND;TZID=America/New_York:20260320T130000\nEND:VEVENT"));
    // A file that cannot be opened reads as empty, which counts as different from any real
    // content.
    const auto fileBytes = [&] {
        QFile file(home + QStringLiteral("/lunch.ics"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    const Event event = entry(QStringLiteral("home/lunch"), at(3, 20, 12));
    EXPECT_EQ(event.title, QStringLiteral("Lunch, then review; bring notes"));
    auto view = open(event);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_EQ(view->titleField()->text(), QStringLiteral("Lunch, then review; bring notes"));
    EXPECT_EQ(view->notesField()->text(), QStringLiteral("first\nsecond\\third"));

    QPlainTextEdit* title = view->titleField()->input();
    title->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->titleField()->isFocused(); }));
    QTest::keyClick(title, Qt::Key_Return);
    // The file is compared only after the event has settled, so that a write caused by Return
    // would have had its chance to show.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(event.id); }, 5000));
    EXPECT_EQ(fileBytes(), before);

    title->setFocus();
    // The cursor goes to the end so that "!" follows "notes" and the expected summary is exactly
    // the old one plus one character.
    title->moveCursor(QTextCursor::End);
    QTest::keyClicks(title, QStringLiteral("!"));
    QTest::keyClick(title, Qt::Key_Return);
    // Any difference ends this wait, even a moment in which the file cannot be read. That is why
    // the bytes are fetched again after settling and only those are checked.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fileBytes() != before; }, 5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settled(event.id); }, 5000));
    const QByteArray after = fileBytes();
    // The texts must be escaped again on writing. Including the line end in each search makes sure
    // that the value stops there; "notes!" followed by more text would fail.
    EXPECT_TRUE(after.contains("SUMMARY:Lunch\\, then review\\; bring notes!\r\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("DESCRIPTION:first\\nsecond\\\\third\r\n")) << after.toStdString();
    // One changed title gives sequence 1. If the earlier Return on the unchanged title had counted
    // as an edit, the number would be higher.
    EXPECT_TRUE(after.contains("SEQUENCE:1\r\n")) << after.toStdString();
}

// The events of a file that holds several (an export dropped into the
// calendar's folder) are shown as a read-only calendar's are.
TEST_F(EventEditorViewTest, AnEventOfAFileOfSeveralCannotBeEdited)
{
    write(home, QStringLiteral("export"),
          QStringLiteral("BEGIN:VEVENT\nUID:one\nSUMMARY:One\nDTSTART;TZID=America/New_York:20260320T100000\n"
                         "DTEND;TZID=America/New_York:20260320T110000\nEND:VEVENT\n"
                         "BEGIN:VEVENT\nUID:two\nSUMMARY:Two\nDTSTART;TZID=America/New_York:20260320T120000\n"
                         "DTEND;TZID=America/New_York:20260320T130000\nEND:VEVENT"));
    // An event from a file of several is addressed by file name with extension, "#" and its UID. A
    // file with a single event goes by its bare name, as in "home/lunch".
    const Event one = entry(QStringLiteral("home/export.ics#one"), at(3, 20, 12));
    const Event two = entry(QStringLiteral("home/export.ics#two"), at(3, 20, 12));
    EXPECT_EQ(two.title, QStringLiteral("Two"));
    auto view = open(one);
    EXPECT_EQ(view->titleField()->text(), QStringLiteral("One"));
    EXPECT_FALSE(view->controls()->isEnabled());
    EXPECT_FALSE(view->titleField()->isEnabled());
    // Opening the panel has already logged actions; clearing leaves only what the click on the
    // disabled row might send.
    log->clear();
    click(view->calendarRow());
    EXPECT_FALSE(sent<F::CalendarFieldTapped>(*log));
}

TEST_F(EventEditorViewTest, AnOnlineEventKeepsItsCalendarRowDisabled)
{
    // The ID carries the account with "@" percent-encoded as %40, while the source takes the plain
    // address.
    setCalendars({calendar(QStringLiteral("a%40x.org/primary"), AccessRole::owner,
                           CalendarSource::googleCalendar(QStringLiteral("a@x.org")), "Ada")});
    // The event comes from the local folder, and only this copy is moved to the online account.
    // Source and calendar ID are changed together so that they name the same account.
    Event event = meeting();
    event.source = CalendarSource::googleCalendar(QStringLiteral("a@x.org"));
    event.calendarID = QStringLiteral("a%40x.org/primary");
    auto view = open(event);
    // The owner role leaves the panel editable as a whole. Only moving the event to another
    // calendar is ruled out, so the calendar row is off while the date row stays on.
    EXPECT_TRUE(view->controls()->isEnabled());
    EXPECT_FALSE(view->calendarRow()->isEnabled());
    EXPECT_TRUE(view->dateRow()->isEnabled());
}

// Notes typed into the panel reach the calendar's file however the user
// leaves them: Tab to the next control, or the panel closing at once.
TEST_F(EventEditorViewTest, TypedNotesAreWrittenWhenTheFieldIsLeftOrThePanelCloses)
{
    for (const bool tab : {true, false}) {
        SCOPED_TRACE(tab ? "Tab" : "closed");
        const QString typed = tab ? QStringLiteral(" and slides") : QStringLiteral(" and coffee");
        // An event of each case's own: the first case's writes and their file notices cannot reach the second.
        const QString uid = tab ? QStringLiteral("m-tab") : QStringLiteral("m-closed");
        // Reads the file afresh on each call, so it can be polled. While the file cannot be opened
        // it gives an empty text, and the wait simply goes on.
        const auto fileText = [&] {
            QFile file(home + u'/' + uid + QStringLiteral(".ics"));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        {
            // The view lives only in this block. In the "closed" case its destruction, with focus
            // still in the notes, is the one thing that makes the panel save.
            auto view = open(meeting(uid));
            view->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
            QPlainTextEdit* notes = view->notesField()->input();
            notes->setFocus();
            notes->moveCursor(QTextCursor::End);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return view->notesField()->isFocused(); }));
            QTest::keyClicks(notes, typed);
            if (tab) {
                QTest::keyClick(notes, Qt::Key_Tab);
                // Tab has to move the focus on and not insert a tab character into the notes.
                EXPECT_FALSE(notes->hasFocus());
                ASSERT_TRUE(TestSupport::waitUntil([&] { return fileText().contains(QStringLiteral("DESCRIPTION:Agenda") + typed); }, 5000))
                    << fileText().toStdString();
            }
        }
        // The typing pause has passed by now.
        std::static_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>())->advance(F::typingPause);
        QApplication::processEvents();
        // For the Tab case this asks a second time on purpose: a delayed save that runs after the
        // first one must not put the old notes back.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return fileText().contains(QStringLiteral("DESCRIPTION:Agenda") + typed); }, 5000))
            << fileText().toStdString();
        // Opened again from the store, the panel shows them.
        const Event again = entry(QStringLiteral("home/") + uid, at(3, 20, 12));
        EXPECT_EQ(again.notes, QStringLiteral("Agenda") + typed);
        auto reopened = open(again);
        EXPECT_EQ(reopened->notesField()->text(), QStringLiteral("Agenda") + typed);
        EXPECT_TRUE(settled(again.id));
    }
}

TEST_F(EventEditorViewTest, RowsOpenTheirSidePanels)
{
    auto view = open(meeting());
    // No wait is needed after the click: the panel must be showing its new side when the click
    // returns.
    click(view->calendarRow());
    EXPECT_EQ(view->shownPanel(), EventEditorView::SidePanel::calendar);
    auto* picker = view->sidePanel()->findChild<CalendarPickerView*>();
    ASSERT_TRUE(picker);
    // A system event cannot go to an online account: only the folder's writable calendars are offered.
    EXPECT_EQ(picker->rowIDs(), (QStringList{"home", "work"}));
    screenshots(meeting(), QStringLiteral("EventEditorView-calendars"), [](EventEditorView& v) { click(v.calendarRow()); });

    // Goes straight from the calendar side to the date side without closing in between, so one
    // side panel has to replace the other.
    click(view->dateRow());
    EXPECT_EQ(view->shownPanel(), EventEditorView::SidePanel::date);
    screenshots(meeting(), QStringLiteral("EventEditorView-date"), [](EventEditorView& v) { click(v.dateRow()); });
    // The date row of an open picker sends nothing.
    log->clear();
    click(view->dateRow());
    EXPECT_FALSE(sent<F::DatePickerButtonTapped>(*log));
    EXPECT_EQ(view->shownPanel(), EventEditorView::SidePanel::date);

    QTest::mouseClick(view->detailsColumn(), Qt::LeftButton, {}, QPoint(120, 10));
    EXPECT_EQ(view->shownPanel(), EventEditorView::SidePanel::none);
}

// An edit that the calendar folder refuses, or that finds the event gone
// from it (deleted or moved by another program), is not silently dropped.
TEST_F(EventEditorViewTest, AnEditTheCalendarRefusesOrThatFindsTheEventGoneIsShownAsAWarning)
{
    // Each case pairs one edit with the warning it has to raise. The edit is stored as a function
    // because it may run only after the file or folder has been changed under the open panel.
    struct Case {
        const char* name;
        bool gone; // else the calendar has become read-only
        std::function<void(EventEditorView&)> edit;
        const char* warning;
    };
    // Opens the date side itself, then searches the cells for 5 March, a day other than the
    // event's 20 March, so that the click is a real change. A failed ASSERT leaves only this
    // lambda, not the test.
    const auto pickFifth = [](EventEditorView& v) {
        click(v.dateRow());
        auto* picker = v.sidePanel() ? v.sidePanel()->findChild<DatePickerView*>() : nullptr;
        ASSERT_TRUE(picker);
        for (DaySelectionView* cell : picker->dayViews())
            if (text(cell->daySelection().date) == "2026-03-05 00:00") {
                QTest::mouseClick(cell, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no cell for 5 March";
    };
    // Selecting everything first makes the typed text replace the old one. The last key commits
    // it: Return for the title and the time, Tab for the notes.
    const auto typeInto = [](EditorTextField* field, const QString& typed, Qt::Key end) {
        QPlainTextEdit* input = field->input();
        input->setFocus();
        input->selectAll();
        QTest::keyClicks(input, typed);
        QTest::keyClick(input, end);
    };
    const Case cases[] = {
        {"day refused", false, pickFifth, "Error updating event date."},
        {"day, event gone", true, pickFifth, "Error updating event date."},
        {"title, event gone", true,
         [&](EventEditorView& v) { typeInto(v.titleField(), QStringLiteral("Retro"), Qt::Key_Return); },
         "Error updating event title."},
        {"notes, event gone", true,
         [&](EventEditorView& v) { typeInto(v.notesField(), QStringLiteral("Slides"), Qt::Key_Tab); },
         "Error updating event notes."},
        {"start time, event gone", true,
         [&](EventEditorView& v) { typeInto(v.timeSelector()->startField(), QStringLiteral("14:00"), Qt::Key_Return); },
         "Error updating event times."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the marker that an earlier case left, so that the folder accepts writes again
        // before meeting puts the event's file back. Removing a file that is not there just
        // returns false.
        QFile::remove(home + QStringLiteral("/readonly"));
        const Event event = meeting();
        // A warning left from the case before would end the wait below at once.
        SharedKey::warning().set(std::nullopt);
        auto view = open(event);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // The change comes after the panel has opened, so the panel still shows an event that
        // looks editable and finds out only when it tries to save.
        if (c.gone)
            ASSERT_TRUE(QFile::remove(home + QStringLiteral("/m.ics")));
        else
            CalendarFixtures::writeFile(home + QStringLiteral("/readonly"), QByteArray());
        c.edit(*view);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return shownWarning().has_value(); }, 5000));
        EXPECT_EQ(warningTitle(), c.warning);
        // value_or stands in for a missing warning, so a case in which none came fails its checks
        // instead of reading an empty optional.
        EXPECT_EQ(shownWarning().value_or(Warning{}).type, WarningType::error);
        // The panel is closed before the last check because closing can start a save of its own,
        // and that has to be over before the next case rewrites the file.
        view.reset();
        QApplication::processEvents();
        EXPECT_TRUE(settled(event.id));
    }
    QFile::remove(home + QStringLiteral("/readonly"));
}

// A time typed into a field and left with Tab is written to the file (a new start keeps the
// event's length, as one chosen from the list does); one that is no time is not, the stored time
// comes back and the field says why.
TEST_F(EventEditorViewTest, ATimeTypedAndLeftWithTabIsSavedOrPutBack)
{
    // The stored event runs from 10:00 to 11:00. Typing 10:30 as the start moves the end to 11:30,
    // and "9" is read as 09:00 and moves the end to 10:00. A typed end of 11:45 leaves the start
    // alone, and 25:99 changes neither.
    const struct {
        const char* name;
        bool start;
        const char* typed;
        const char* from; // the file's DTSTART and DTEND after it
        const char* to;
        const char* shown;
        bool refused;
    } cases[] = {
        {"a start keeps the hour", true, "10:30", "20260320T103000", "20260320T113000", "10:30", false},
        {"an earlier start too", true, "9", "20260320T090000", "20260320T100000", "09:00", false},
        {"an end", false, "11:45", "20260320T100000", "20260320T114500", "11:45", false},
        {"no time", true, "25:99", "20260320T100000", "20260320T110000", "10:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the file back to 10:00 to 11:00, so that no case builds on the times the one before
        // it saved.
        Event event = meeting();
        auto view = open(event);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        EditorTextField* field = c.start ? view->timeSelector()->startField() : view->timeSelector()->endField();
        QPlainTextEdit* input = field->input();
        input->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return input->hasFocus(); }));
        input->selectAll();
        QTest::keyClicks(input, QString::fromUtf8(c.typed));
        QTest::keyClick(input, Qt::Key_Tab);
        // Leaving the field is what commits the time, so the file is looked at only once the focus
        // has gone.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !input->hasFocus(); }));
        auto read = [&] {
            QFile f(home + QStringLiteral("/m.ics"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The result is deliberately not asserted: the checks below look at start and end
        // separately and print the file when one fails.
        TestSupport::waitUntil([&] { return read().contains(QByteArray("DTEND;TZID=America/New_York:") + c.to)
                                            && read().contains(QByteArray("DTSTART;TZID=America/New_York:") + c.from); },
                               c.refused ? 300 : 5000);
        EXPECT_TRUE(settled(event.id));
        const QByteArray file = read();
        EXPECT_TRUE(file.contains(QByteArray("DTSTART;TZID=America/New_York:") + c.from)) << file.toStdString();
        EXPECT_TRUE(file.contains(QByteArray("DTEND;TZID=America/New_York:") + c.to)) << file.toStdString();
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
        // The reason is empty for an accepted time. The field repeats it as its accessible
        // description, so a screen reader gets the same text.
        const QString why = view->timeSelector()->refusal(c.start ? EditorField::startTime : EditorField::endTime);
        EXPECT_EQ(why.isEmpty(), !c.refused) << why.toStdString();
        EXPECT_EQ(input->accessibleDescription(), why);
        view.reset();
        QApplication::processEvents();
    }
}

// An end typed before the start's time of day lies on the next day: the date row says so.
TEST_F(EventEditorViewTest, AnEndTypedBeforeTheStartShowsItsDay)
{
    Event event = meeting();
    auto view = open(event);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The dash between two dates is the sign of an event over more than one day. It must be absent
    // first, or its presence later would prove nothing.
    EXPECT_FALSE(view->dateRow()->shownText().contains(u'–')) << view->dateRow()->shownText().toStdString();
    QPlainTextEdit* input = view->timeSelector()->endField()->input();
    input->setFocus();
    input->selectAll();
    // The start stays at 10:00 on 20 March. 09:00 is earlier in the day, so the end becomes 09:00
    // on 21 March, 23 hours after the start.
    QTest::keyClicks(input, QStringLiteral("09:00"));
    QTest::keyClick(input, Qt::Key_Tab);
    auto read = [&] {
        QFile f(home + QStringLiteral("/m.ics"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return read().contains("DTEND;TZID=America/New_York:20260321T090000"); }))
        << read().toStdString();
    EXPECT_TRUE(settled(event.id));
    // The file is right already, but the row is redrawn from the changed event and may follow a
    // little later.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dateRow()->shownText().contains(u'–'); }));
    EXPECT_TRUE(view->dateRow()->shownText().contains("Mar 21")) << view->dateRow()->shownText().toStdString();
    EXPECT_TRUE(view->dateRow()->shownText().contains("Mar 20")) << view->dateRow()->shownText().toStdString();
}

TEST_F(EventEditorViewTest, ANonRepeatingEventIsDeletedAtOnce)
{
    SharedKey::selectedEvents().set({QStringLiteral("x")});
    auto view = open(meeting());
    ComponentTest::hover(view->deleteRow(), true);
    EXPECT_EQ(last<F::DeleteButtonHovered>(*log), F::DeleteButtonHovered{true});
    click(view->deleteRow());
    EXPECT_TRUE(sent<F::DeleteButtonTapped>(*log));
    // The event belongs to no series, so there is no scope to ask for and no confirmation may
    // appear.
    EXPECT_EQ(view->deleteConfirmation(), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents().value().isEmpty(); }, 5000));
    EXPECT_FALSE(stored(QStringLiteral("home/m"), at(3, 20, 12)));
}

TEST_F(EventEditorViewTest, ARepeatingEventAsksForTheScopeFirst)
{
    writeWeekly();
    // Fetches one occurrence of the series. Its recurringEventId is what makes the panel ask for a
    // scope, so the test stops if it is missing.
    Event event = entry(QStringLiteral("home/w"), at(3, 16, 12));
    ASSERT_TRUE(event.recurringEventId);
    // A choice of -1 means that no row is clicked, which tests the preselected first scope; 1
    // clicks the second row. Both passes use the event value read before the first deletion.
    for (const auto& [choose, expected] : {std::pair{-1, RecurringDeletionOption::thisEvent},
                                           std::pair{1, RecurringDeletionOption::thisAndFollowing}}) {
        log->clear();
        auto view = open(event);
        click(view->deleteRow());
        ASSERT_TRUE(view->deleteConfirmation());
        // The row's click must only open the question. Sending the plain delete as well would
        // remove the event before a scope is chosen.
        EXPECT_FALSE(sent<F::DeleteButtonTapped>(*log));
        auto* alert = view->deleteConfirmation()->findChild<AlertView*>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), "Delete repeating \"Weekly\" event?");
        auto* scopes = view->deleteConfirmation()->findChild<RecurringEventDeletionView*>();
        ASSERT_TRUE(scopes);
        // Each choice is named for a screen reader, and says which one is chosen.
        QStringList heard;
        for (auto* row : scopes->rows()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
            ASSERT_TRUE(a);
            // The checked state is read from the accessibility interface and not from the button,
            // since that is what a screen reader is told.
            heard << a->text(QAccessible::Name) + (a->state().checked ? " (checked)" : "");
        }
        EXPECT_EQ(heard.join(", "), "This event (checked), This and following events");
        if (choose >= 0) {
            click(scopes->rows()[choose]);
            EXPECT_TRUE(scopes->rows()[choose]->isChecked());
            // The scopes exclude each other: choosing the second has to clear the preselected
            // first.
            EXPECT_FALSE(scopes->rows()[0]->isChecked());
        } else {
            TestSupport::saveScreenshot(view->deleteConfirmation(), QStringLiteral("EventEditorView-deleteSeries"));
        }
        click(alert->actionButton());
        EXPECT_EQ(last<F::DeleteRecurringButtonTapped>(*log), F::DeleteRecurringButtonTapped{expected});
        view.reset();
        QApplication::processEvents();
        EXPECT_TRUE(settled(event.id));
    }
}

TEST_F(EventEditorViewTest, TheFirstCharacterTypedIntoAnEmptyLocationIsSearched)
{
    FakeGeocoder geocoder;
    geocoder.answer("B", R"([{"name": "Berlin", "display_name": "Berlin, Germany", "lat": "52.5", "lon": "13.4"}])");
    // Set before the panel is opened, so that the lookup goes to the local fake and not to a
    // public service.
    TypedSettings::instance().setValue(LocationCompleter::baseURLSettingKey(), geocoder.baseURL().toString());
    Event event = meeting();
    // Cleared in this copy only. The field then starts empty, which makes "B" the first character
    // and not an addition to "Room 1".
    event.location.reset();
    auto view = open(event);
    view->locationField()->input()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->locationField()->isFocused(); }));
    EXPECT_EQ(view->shownPanel(), EventEditorView::SidePanel::none); // empty text: no suggestions
    QTest::keyClicks(view->locationField()->input(), QStringLiteral("B"));
    // The side panel has to open on the keystroke itself, so this is not waited for. The
    // suggestions come over the network and are.
    ASSERT_EQ(view->shownPanel(), EventEditorView::SidePanel::location);
    // Two rows are the typed text and the one place the fake returns. On failure the message tells
    // whether the request, the query or the answer was missing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->locationList()->rows().size() == 2; }, 5000))
        << geocoder.requests().size() << " requests; query " << view->locationList()->service()->completer().queryFragment().toStdString()
        << "; " << view->locationList()->service()->completions().size() << " completions";
    // One typed character may cause one request only.
    ASSERT_EQ(geocoder.requests().size(), 1u);
    EXPECT_EQ(geocoder.requests()[0].query, "B");
    EXPECT_EQ(view->locationList()->rows()[0]->accessibleName(), "B");
    EXPECT_EQ(view->locationList()->rows()[1]->accessibleName(), "Berlin");

    click(view->locationList()->rows()[1]);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sent<F::LocationWritten>(*log); }, 5000));
    // The fake sends the coordinates as strings; the chosen place has to carry them as the numbers
    // 52.5 and 13.4.
    EXPECT_EQ(last<F::LocationWritten>(*log)->location, StructuredLocation::withMapItem(MapItem{"Berlin", {52.5, 13.4}}));
    ASSERT_TRUE(settled(event.id));
    EXPECT_EQ(stored(QStringLiteral("home/m"), at(3, 20, 12))->locationTitle.value_or(QString()), "Berlin");

    // Last: each picture's panel keeps the "B" typed into it when it closes.
    view.reset();
    screenshots(event, QStringLiteral("EventEditorView-location"), [](EventEditorView& v) {
        v.locationField()->input()->setFocus();
        QTest::keyClicks(v.locationField()->input(), QStringLiteral("B"));
        // The list does not exist until the side panel is open, so the pointer is tested before
        // its rows are counted.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return v.locationList() && v.locationList()->rows().size() == 2; }, 5000));
    });
}

// A place typed into the location field is kept when the user moves on
// without Return, by Tab or by closing the panel, as the typed title and
// notes are.
TEST_F(EventEditorViewTest, ATypedLocationIsKeptWhenTheFieldIsLeftOrThePanelCloses)
{
    // No answers are prepared: this test needs the fake only to keep the lookups for the typed
    // text local.
    FakeGeocoder geocoder;
    TypedSettings::instance().setValue(LocationCompleter::baseURLSettingKey(), geocoder.baseURL().toString());
    for (const bool tab : {true, false}) {
        SCOPED_TRACE(tab ? "Tab" : "closed");
        // The texts differ between the cases, so a value saved by the first cannot pass for the
        // second.
        const QString typed = tab ? QStringLiteral("12 Main Street") : QStringLiteral("Room 4");
        Event event = meeting();
        event.location.reset();
        {
            // In the "closed" case the end of this block, with the focus still in the field, is
            // what has to save the place.
            auto view = open(event);
            view->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
            QPlainTextEdit* field = view->locationField()->input();
            field->setFocus();
            ASSERT_TRUE(TestSupport::waitUntil([&] { return view->locationField()->isFocused(); }));
            QTest::keyClicks(field, typed);
            if (tab) {
                QTest::keyClick(field, Qt::Key_Tab);
                EXPECT_FALSE(field->hasFocus());
                ASSERT_TRUE(TestSupport::waitUntil([&] { return sent<F::LocationWritten>(*log); }, 5000));
            }
        }
        QApplication::processEvents();
        // The event may be missing for a moment while its file is rewritten, so the lookup is
        // tested before the title is read.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const auto entry = stored(QStringLiteral("home/m"), at(3, 20, 12));
            return entry && entry->locationTitle.value_or(QString()) == typed;
        }, 5000));
        EXPECT_TRUE(settled(event.id));
        // Drops this case's LocationWritten, so the next one starts with an empty log.
        log->clear();
    }
}

} // namespace
