#pragma once

#include <QNetworkInformation>
#include <QObject>

// Whether the machine has a usable network path, for the views. Starts
// connected and follows the system's reachability reports; with no
// reachability backend it stays connected.
class NetworkMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
public:
    explicit NetworkMonitor(QObject* parent = nullptr);

    bool isConnected() const { return m_isConnected; }
    // Whether a reachability backend reports to this monitor.
    bool hasBackend() const { return m_hasBackend; }

    // One report of the system's reachability. Online is connected, every
    // other known state is not; "unknown" is the backend having no answer and
    // leaves the value as it is. Observers hear of every report, changed or not.
    void pathUpdated(QNetworkInformation::Reachability reachability);

signals:
    void isConnectedChanged(bool isConnected);

private:
    bool m_isConnected = true;
    bool m_hasBackend = false;
};
