#include "Events/VideoPlatform.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase {
    const char* link;
    const char* icon; // null: not a meeting link
};

class VideoPlatformTest : public testing::TestWithParam<LinkCase> {};

TEST_P(VideoPlatformTest, RecognisesMeetingLinksByTheirHostOnly)
{
    const LinkCase c = GetParam();
    const std::optional<QString> icon = videoPlatformIcon(QString::fromUtf8(c.link));
    if (c.icon)
        EXPECT_EQ(icon.value_or(QStringLiteral("<none>")).toStdString(), c.icon);
    else
        EXPECT_FALSE(icon) << icon->toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Links, VideoPlatformTest,
    testing::Values(
        // Real-looking meeting links.
        LinkCase{"https://zoom.us/j/1234567890?pwd=abc", "zoom.icon"},
        LinkCase{"https://us02web.zoom.us/j/85012345678", "zoom.icon"},
        LinkCase{"https://meet.google.com/abc-defg-hij", "googleMeet.icon"},
        LinkCase{"https://teams.microsoft.com/l/meetup-join/19%3ameeting_x%40thread.v2/0", "teams.icon"},
        LinkCase{"https://discord.gg/abcd1234", "discord.icon"},
        LinkCase{"https://join.skype.com/Ab12Cd34", "skype.icon"},
        LinkCase{"https://facetime.apple.com/join#v=1&p=abc", "faceTime.icon"},
        LinkCase{"https://acme.webex.com/meet/jdoe", "webex.icon"},
        LinkCase{"  https://ZOOM.US/j/1  ", "zoom.icon"},
        LinkCase{"https://zoom.us./j/1", "zoom.icon"},
        // Look-alike hosts and hosts that only mention a platform.
        LinkCase{"https://zoom.us.evil.example/j/1", nullptr},
        LinkCase{"https://evilzoom.us/j/1", nullptr},
        LinkCase{"https://meet.google.com.attacker.io/abc", nullptr},
        LinkCase{"https://example.com/redirect?to=https://zoom.us/j/1", nullptr},
        LinkCase{"https://example.com/meet.google.com/abc", nullptr},
        LinkCase{"https://xn--zom-5ka.us/j/1", nullptr},
        // User-info tricks: the host is what follows the "@".
        LinkCase{"https://zoom.us@evil.example/j/1", nullptr},
        LinkCase{"https://meet.google.com:443@evil.example/abc", nullptr},
        LinkCase{"https://user@zoom.us/j/1", nullptr},
        // Not https, or not a URL.
        LinkCase{"http://zoom.us/j/1", nullptr},
        LinkCase{"javascript:alert('zoom.us')", nullptr},
        LinkCase{"zoom.us/j/1", nullptr},
        LinkCase{"Join on zoom.us at ten", nullptr},
        LinkCase{"", nullptr},
        // A platform host outside its meeting path.
        LinkCase{"https://facetime.apple.com/", nullptr},
        LinkCase{"https://acme.webex.com/meetings/x", nullptr},
        LinkCase{"https://acme.webex.com/meet/../admin", nullptr}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::to_string(info.index); });

TEST(VideoPlatformTableTest, HoldsTheSevenPlatformsInOrder)
{
    QStringList names;
    for (const VideoPlatform& p : VideoPlatform::all())
        names << p.name;
    EXPECT_EQ(names.join(u','), "Zoom,Google Meet,Microsoft Teams,Discord,Skype,FaceTime,Webex");
}

} // namespace
