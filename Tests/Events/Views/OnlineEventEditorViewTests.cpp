// The event detail panel on events of an online account, against the
// loopback fake of the calendar service: the reply and the calendar choice
// are offered only where they can be carried out.
#include "Events/Feature/EventTestSupport.h"

#include "GoogleCalendar/GoogleTestSupport.h"

#include "Components/Editor/EditorButton.h"
#include "Components/Editor/ResponseStatusSelector.h"
#include "Data/Calendar/Google/GoogleKeys.h"
#include "Events/EventEditorView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace EventTest;

namespace {

const QString ada = QStringLiteral("ada@x.org");

// Each test gets its own fake service, account and background task queue. SetUp fills the service
// and then the shared events, open() builds a panel on one of those events, and patches() tells
// what the panel caused to be sent.
class OnlineEventEditorViewTest : public GoogleTest::GoogleFixture {
protected:
    void SetUp() override
    {
        GoogleFixture::SetUp();
        manager = makeManager();
        // The account is connected and the service filled before publishMonth runs, because that
        // call is what makes the events findable through local().
        connect(*manager, ada, QStringLiteral("tok-a"));
        server.addCalendar(ada, GoogleTest::calendarEntry(QStringLiteral("primary"), QStringLiteral("Mine")));
        QJsonObject invitation = GoogleTest::timedEvent(QStringLiteral("inv"), QStringLiteral("2026-03-10T10:00:00+01:00"),
                                                        QStringLiteral("2026-03-10T11:00:00+01:00"));
        // The account's own entry is the second one, marked self and still unanswered. The test
        // relies on this position when it reads attendees[1].
        invitation.insert(QStringLiteral("attendees"),
                          QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("bo@x.org")},
                                                 {QStringLiteral("responseStatus"), QStringLiteral("accepted")}},
                                     QJsonObject{{QStringLiteral("email"), ada}, {QStringLiteral("self"), true},
                                                 {QStringLiteral("responseStatus"), QStringLiteral("needsAction")}}});
        server.addEvent(ada, QStringLiteral("primary"), invitation);
        server.addEvent(ada, QStringLiteral("primary"),
                        GoogleTest::timedEvent(QStringLiteral("own"), QStringLiteral("2026-03-10T14:00:00+01:00"),
                                               QStringLiteral("2026-03-10T15:00:00+01:00"), QStringLiteral("Focus")));
        publishMonth(*manager, ada);
        control = std::make_shared<GoogleCalendarControl>(manager, tasks);
    }
    void TearDown() override
    {
        // Background work uses the control and talks to the fake service, so it has to finish
        // before the base fixture is torn down.
        EXPECT_TRUE(tasks->drain(10000));
        clearWarnings();
        GoogleFixture::TearDown();
    }

    // The id is the service's own, such as "inv", and is qualified with the account here. It must
    // name an event that SetUp published, since the lookup result is dereferenced directly.
    Event local(const QString& id) const { return *SharedKey::allEvents().value().byId(GoogleKeys::qualified(ada, id)); }

    std::unique_ptr<EventEditorView> open(const Event& event)
    {
        // The closure captures its own shared pointer instead of the fixture, so the control lives
        // as long as the store keeps the closure.
        auto c = control;
        arch::Store<F> store(F::State(event), [c](arch::DependencyValues& d) { d.set<GoogleCalendarControlProvider>(c); });
        auto view = std::make_unique<EventEditorView>(store);
        view->resize(760, 720);
        view->show();
        QApplication::processEvents();
        return view;
    }
    // Bodies come back in the order of the recorded requests. A body that is not a JSON object
    // yields an empty object, so the list still has one entry for each PATCH.
    QList<QJsonObject> patches() const
    {
        QList<QJsonObject> result;
        for (const auto& request : server.requests())
            if (request.method == "PATCH")
                result << QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        return result;
    }

    std::shared_ptr<GoogleAccountManager> manager;
    std::shared_ptr<arch::BackgroundTasks> tasks = std::make_shared<arch::BackgroundTasks>();
    std::shared_ptr<GoogleCalendarControl> control;
};

TEST_F(OnlineEventEditorViewTest, TheReplyIsOfferedOnAnInvitationOfTheAccountAndReachesTheService)
{
    {
        // The user's own event with no guests has no one to answer.
        auto view = open(local(QStringLiteral("own")));
        EXPECT_EQ(view->replySelector(), nullptr);
    }
    auto view = open(local(QStringLiteral("inv")));
    ResponseStatusSelector* reply = view->replySelector();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isVisibleTo(view.get()));
    ASSERT_EQ(reply->choices().size(), 3);
    QTest::mouseClick(reply->choices()[1], Qt::LeftButton); // "No"
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !patches().isEmpty(); }, 5000));
    // The request carries the whole guest list, not just the changed entry: two attendees go out,
    // and only the answer of the second is checked.
    const QJsonArray attendees = patches().first().value(QStringLiteral("attendees")).toArray();
    ASSERT_EQ(attendees.size(), 2);
    EXPECT_EQ(attendees[1].toObject().value(QStringLiteral("responseStatus")).toString(), "declined");
    // A recorded PATCH shows only that the request arrived. This second wait reads the event held
    // by the service, to see that the answer was stored there.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QJsonArray stored = server.event(ada, "primary", "inv").value(QStringLiteral("attendees")).toArray();
        return stored[1].toObject().value(QStringLiteral("responseStatus")).toString() == "declined";
    }, 5000));
    EXPECT_FALSE(shownWarning());
}

} // namespace
