/*
 * Checks how NetworkMonitor turns reachability reports into one connected flag and a signal. The
 * flag starts out true; reports are then fed in by hand through pathUpdated, and what the signal
 * carries is collected and compared with the same table.
 */
#include "Utilities/NetworkMonitor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using R = QNetworkInformation::Reachability;

TEST(NetworkMonitorTest, StartsConnectedUntilAReportArrives)
{
    NetworkMonitor monitor;
    EXPECT_TRUE(monitor.isConnected());
    if (!monitor.hasBackend()) {
        // Nothing will ever report: stays connected.
        QCoreApplication::processEvents();
        EXPECT_TRUE(monitor.isConnected());
    }
}

TEST(NetworkMonitorTest, FollowsEachReport)
{
    NetworkMonitor monitor;
    QCoreApplication::processEvents(); // the backend's first report, if any
    QList<bool> heard;
    QObject::connect(&monitor, &NetworkMonitor::isConnectedChanged, [&](bool connected) { heard << connected; });

    // Unknown keeps the state before it: false after Disconnected, true after Online. Local and
    // Site count as not connected.
    const std::pair<R, bool> reports[] = {
        {R::Disconnected, false}, {R::Unknown, false}, {R::Online, true},  {R::Local, false},
        {R::Site, false},         {R::Online, true},   {R::Online, true},  {R::Unknown, true},
    };
    for (const auto& [reachability, connected] : reports) {
        monitor.pathUpdated(reachability);
        EXPECT_EQ(monitor.isConnected(), connected) << int(reachability);
    }
    // Observers hear every report, also the ones that change nothing.
    ASSERT_EQ(heard.size(), qsizetype(std::size(reports)));
    for (qsizetype i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], reports[i].second) << i;
}

} // namespace
