// Opens a store, goes through the program's folder dialog into the store's
// folder and picks it, prints "ready", then writes tasks one by one and prints
// "done <id>" after each write has returned, until it is killed.
#include "Components/Files/FileChooser.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Support/FileDialogDriver.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    ModelConfiguration configuration;
    configuration.path = QString::fromLocal8Bit(argv[1]);
    ModelActorDatabase database(configuration);
    const QString folder = QFileInfo(configuration.path).absolutePath();
    TestSupport::FileDialogDriver driver(folder, folder);
    if (FileChooser::chooseFolder(nullptr, QStringLiteral("Export All Data"), folder) != folder || !driver.done())
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 i = 0;; ++i) {
        SDSchemaV1::SDTaskDo task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QStringLiteral("Task number %1").arg(i);
        task.projectID = task.sectionID = task.beforeDoneProjectID = task.beforeDoneSectionID = QStringLiteral("inbox");
        task.index = i;
        QCoro::waitFor(database.insert(task));
        std::printf("done %s\n", qPrintable(task.id));
        std::fflush(stdout);
    }
}
