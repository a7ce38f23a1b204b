/*
 * Turns Qt's reachability reports into one connected flag. The constructor uses the process-wide
 * backend, loading one if none is there yet, connects to its changes and then queues the current
 * state, so the first value takes the same route through pathUpdated as later ones.
 */
#include "Utilities/NetworkMonitor.h"

#include "Platform/Log/Log.h"

VELBIN_LOG_CATEGORY(lcNetworkMonitor, "networkmonitor")

NetworkMonitor::NetworkMonitor(QObject* parent) : QObject(parent)
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability)) {
        qCDebug(lcNetworkMonitor) << "No network reachability backend; reporting connected";
        return;
    }
    m_hasBackend = true;
    // Reports are handled from the event loop, after the one in progress.
    connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkMonitor::pathUpdated,
            Qt::QueuedConnection);
    const auto current = information->reachability();
    // Queued, so an observer connected right after construction still hears the first value; with
    // `this` as context, the call is dropped if the monitor is destroyed first.
    QMetaObject::invokeMethod(this, [this, current] { pathUpdated(current); }, Qt::QueuedConnection);
}

void NetworkMonitor::pathUpdated(QNetworkInformation::Reachability reachability)
{
    using R = QNetworkInformation::Reachability;
    if (reachability != R::Unknown)
        m_isConnected = reachability == R::Online;
    emit isConnectedChanged(m_isConnected);
}
