// The location search over the geocoding service, against a loopback fake.
#include "FakeGeocoder.h"

#include "Events/LocationService.h"

#include "Platform/Settings/TypedSettings.h"
#include "Support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const char* townHall = R"([
  {"name": "Town Hall", "display_name": "Town Hall, Main Street, Springfield", "lat": "52.5", "lon": "13.4"},
  {"name": "", "display_name": "Town Hall Square, Shelbyville", "lat": "x", "lon": "1"}
])";

class LocationServiceTest : public testing::Test {
protected:
    LocationCompleter::Options options(int debounceMs = 0, int intervalMs = 0) const
    {
        LocationCompleter::Options o;
        o.baseURL = geocoder.baseURL();
        o.userAgent = "Velbin/test (location search)";
        o.debounceMs = debounceMs;
        o.minimumIntervalMs = intervalMs;
        return o;
    }

    FakeGeocoder geocoder;
};

TEST_F(LocationServiceTest, SuggestionsComeFromTheServiceWithTitleSubtitleAndPlace)
{
    geocoder.answer("town hall", townHall);
    LocationService service(options());
    QSignalSpy changed(&service, &LocationService::completionsChanged);
    service.completer().setQueryFragment(QStringLiteral("town hall"));
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_EQ(service.completions().size(), 2);
    EXPECT_EQ(service.completions()[0].title, "Town Hall");
    EXPECT_EQ(service.completions()[0].subTitle, "Main Street, Springfield");
    EXPECT_EQ(LocationService::resolve(service.completions()[0].completion), (MapItem{"Town Hall", {52.5, 13.4}}));
    // A place without a readable position has no map item.
    EXPECT_EQ(service.completions()[1].title, "Town Hall Square");
    EXPECT_EQ(service.completions()[1].subTitle, "Shelbyville");
    EXPECT_FALSE(LocationService::resolve(service.completions()[1].completion));

    const auto requests = geocoder.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "town hall");
    EXPECT_EQ(requests[0].userAgent, "Velbin/test (location search)");
    EXPECT_EQ(requests[0].format, "jsonv2");
}

TEST_F(LocationServiceTest, TheSameResultsAgainGetNewIds)
{
    geocoder.answer("hall", townHall);
    LocationService service(options());
    QSignalSpy changed(&service, &LocationService::completionsChanged);
    service.completer().setQueryFragment(QStringLiteral("hall"));
    ASSERT_TRUE(changed.wait(5000));
    const QUuid first = service.completions()[0].id;
    service.completer().setQueryFragment(QStringLiteral("hall"));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_NE(service.completions()[0].id, first);
}

TEST_F(LocationServiceTest, AFailingServiceKeepsTheLastSuggestions)
{
    geocoder.answer("hall", townHall);
    LocationService service(options());
    QSignalSpy changed(&service, &LocationService::completionsChanged);
    QSignalSpy ended(&service.completer(), &LocationCompleter::requestEnded);
    service.completer().setQueryFragment(QStringLiteral("hall"));
    ASSERT_TRUE(changed.wait(5000));
    for (const int status : {500, 429}) {
        geocoder.failWith(status);
        ended.clear();
        service.completer().setQueryFragment(QStringLiteral("hall x%1").arg(status));
        ASSERT_TRUE(ended.wait(5000));
        EXPECT_EQ(service.completions().size(), 2);
    }
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(LocationServiceTest, AnUnreachableServiceChangesNothing)
{
    LocationCompleter::Options o = options();
    o.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
    LocationService service(o);
    QSignalSpy changed(&service, &LocationService::completionsChanged);
    QSignalSpy ended(&service.completer(), &LocationCompleter::requestEnded);
    service.completer().setQueryFragment(QStringLiteral("hall"));
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(service.completions().isEmpty());
}

TEST_F(LocationServiceTest, TypingIsDebouncedAndRequestsKeepTheirInterval)
{
    LocationService service(options(50, 400));
    LocationCompleter& completer = service.completer();
    for (const char* typed : {"s", "sp", "spr", "spri"})
        completer.setQueryFragment(QString::fromLatin1(typed));
    QSignalSpy ended(&completer, &LocationCompleter::requestEnded);
    ASSERT_TRUE(ended.wait(5000));
    // The burst is one request, for the last text.
    EXPECT_EQ(completer.requestCount(), 1);
    ASSERT_EQ(geocoder.requests().size(), 1u);
    EXPECT_EQ(geocoder.requests()[0].query, "spri");

    // The next query waits out the interval, however soon it is typed.
    completer.setQueryFragment(QStringLiteral("spring"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return geocoder.requests().size() == 2; }, 5000));
    const auto requests = geocoder.requests();
    EXPECT_EQ(requests[1].query, "spring");
    EXPECT_GE(requests[1].at - requests[0].at, std::chrono::milliseconds(380));
}

TEST_F(LocationServiceTest, TheBaseURLIsASettingWithTheOpenMapGeocoderAsDefault)
{
    EXPECT_EQ(LocationCompleter::liveOptions().baseURL, LocationCompleter::defaultBaseURL());
    EXPECT_EQ(LocationCompleter::defaultBaseURL().scheme(), "https");
    EXPECT_TRUE(LocationCompleter::liveOptions().userAgent.startsWith("Velbin/"));
    EXPECT_GE(LocationCompleter::liveOptions().minimumIntervalMs, 1000);
    TypedSettings::instance().setValue(LocationCompleter::baseURLSettingKey(), geocoder.baseURL().toString());
    EXPECT_EQ(LocationCompleter::liveOptions().baseURL, geocoder.baseURL());
}

} // namespace
