#include "Platform/Calendar/VdirCalendarStore.h"

#include <QDir>
#include <QStandardPaths>

VdirCalendarStore::VdirCalendarStore(const QString& root, const QTimeZone& localZone, QObject* parent)
    : QObject(parent), m_pool(std::make_unique<QThreadPool>())
{
    QDir().mkpath(root);
    m_folder = std::make_shared<VdirCalendarFolder>(root, localZone);
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        watchFolders();
        emit changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &VdirCalendarStore::folderChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &VdirCalendarStore::folderChanged);
    watchFolders();
}

VdirCalendarStore::~VdirCalendarStore()
{
    // Jobs hold the folder themselves; wait so none outlives the program's objects.
    m_pool->waitForDone();
}

QString VdirCalendarStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/calendars");
}

void VdirCalendarStore::folderChanged()
{
    m_debounce.start();
}

void VdirCalendarStore::watchFolders()
{
    // The root for calendars coming and going, each calendar for its events.
    QStringList wanted{m_folder->root()};
    const QDir root(m_folder->root());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.startsWith(u'.'))
            wanted << root.filePath(name);
    const QStringList watched = m_watcher.directories();
    QStringList missing;
    for (const QString& path : wanted)
        if (!watched.contains(path))
            missing << path;
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}
