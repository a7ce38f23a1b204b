/*
 * Puts the Today page in a real window over a calendar folder on disk. SetUp writes one meeting
 * there and reads it in through a calendar control. The store and the view are both given that
 * same control, so an edit made in the page can be read back with storedTitle.
 */
#include "TodayHostedViewsFixture.h"

namespace TodayHostedViews {

void TodayHostedViewsTest::SetUp()
{
    root = TestSupport::testRoot() + QStringLiteral("/calendars");
    home = CalendarFixtures::makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
    calendarStore = std::make_shared<VdirCalendarStore>(root, zone);
    control = std::make_shared<CalendarControl>(calendarStore, zone, [](QString) -> QCoro::Task<bool> { co_return true; });
    // The list is replaced as a whole, so no calendar from an earlier test remains. The id "home"
    // is also the folder's name and the first part of the event id "home/m".
    SharedKey::allCalendars().withLock([](arch::IdentifiedArray<UserCalendar>& all) {
        all = arch::IdentifiedArray<UserCalendar>();
        all.appendIfAbsent(UserCalendar(AccessRole::owner, QStringLiteral("#336699"), QStringLiteral("home"),
                                        QStringLiteral("Home"), CalendarSource::appleCalendar()));
    });
    // The date is taken in the zone that DTSTART names, so the meeting falls on the page's today
    // even when the UTC date differs.
    const QString day = now.toQDateTime(zone).date().toString(QStringLiteral("yyyyMMdd"));
    const QString tz = zone.id();
    CalendarFixtures::writeFile(home + QStringLiteral("/m.ics"),
                                CalendarFixtures::ics(QStringLiteral("BEGIN:VEVENT\nUID:m\nSUMMARY:Meeting\n"
                                                                     "DTSTART;TZID=%1:%2T100000\n"
                                                                     "DTEND;TZID=%1:%2T110000\nEND:VEVENT")
                                                          .arg(tz, day)));
    // Comes after the file is written, since this read is what brings the meeting into the shared
    // events.
    awaitTask(control->refreshEvents({now}));
    UserInfo user = SharedKey::userInfo().value();
    user.nickname = "Ada";
    SharedKey::userInfo().set(user);
}

void TodayHostedViewsTest::TearDown()
{
    // The banners' clearing and the page's background work end with the test.
    std::static_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>())->run();
    // Drained after the clock has run, so that work its timers start is waited for too.
    ASSERT_TRUE(background->drain());
}

arch::Store<TodayFeature> TodayHostedViewsTest::hostedStore()
{
    auto base = dependencies();
    auto c = control;
    return arch::Store<TodayFeature>(TodayFeature::State{}, [base, c](arch::DependencyValues& d) {
        // The base values go in first, so that the control set next replaces any they bring.
        base(d);
        d.set<CalendarControlProvider>(c);
    });
}

TodayView* TodayHostedViewsTest::open(QWidget& window)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto c = control;
    // The scope covers the building of the view as well as the store, so both resolve the same
    // control.
    auto* view = arch::withDependencies([c](arch::DependencyValues& d) { d.set<CalendarControlProvider>(c); },
                                        [&] { return new TodayView(hostedStore()); });
    layout->addWidget(view);
    window.resize(1200, 760);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return view;
}

QString TodayHostedViewsTest::storedTitle()
{
    const std::optional<SystemEvent> stored = awaitTask(control->occurrence(QStringLiteral("home/m"), now));
    return stored ? stored->title : QString();
}

} // namespace TodayHostedViews
