// Opens a store, prints "ready", then writes tasks into it one by one and
// prints "done <id>" after each write has returned, until it is killed.
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    ModelConfiguration configuration;
    configuration.path = QString::fromLocal8Bit(argv[1]);
    const qint64 first = QByteArray(argv[2]).toLongLong();
    ModelActorDatabase database(configuration);
    // The store exists from here on.
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 i = first;; ++i) {
        SDSchemaV1::SDTaskDo task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QStringLiteral("Task number %1 with a title of some length").arg(i);
        task.notes = QString(200, QLatin1Char('n'));
        task.projectID = task.sectionID = task.beforeDoneProjectID = task.beforeDoneSectionID = QStringLiteral("inbox");
        task.index = i;
        QCoro::waitFor(database.insert(task));
        std::printf("done %s\n", qPrintable(task.id));
        std::fflush(stdout);
    }
}
