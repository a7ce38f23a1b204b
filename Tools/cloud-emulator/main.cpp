// velbin-cloud-emulator: the local account service and document database.
#include "cloud-emulator/CloudEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace {
void quitOnSignal(int)
{
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velbin-cloud-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local account service and document database for Velbin"));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("SQLite file of the emulator's data."),
                                  QStringLiteral("file"), QStringLiteral("cloud-emulator.sqlite"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("9099"));
    const QCommandLineOption project(QStringLiteral("project"), QStringLiteral("Project id named in the tokens."),
                                     QStringLiteral("id"), QStringLiteral("velbin-local"));
    const QCommandLineOption lifetime(QStringLiteral("id-token-lifetime"), QStringLiteral("Seconds an ID token lasts."),
                                      QStringLiteral("seconds"), QStringLiteral("3600"));
    parser.addOptions({data, host, port, project, lifetime});
    parser.process(app);

    CloudEmulator::Options options;
    options.dataFile = parser.value(data);
    options.host = parser.value(host);
    options.projectId = parser.value(project);
    options.idTokenLifetimeSeconds = parser.value(lifetime).toLongLong();
    if (options.idTokenLifetimeSeconds <= 0)
        options.idTokenLifetimeSeconds = 3600;

    CloudEmulator emulator(options);
    if (!emulator.start(parser.value(port).toInt())) {
        QTextStream(stderr) << "velbin-cloud-emulator: cannot listen on " << options.host << ':' << parser.value(port)
                            << '\n';
        return 1;
    }
    QTextStream(stdout) << "velbin-cloud-emulator listening on " << emulator.baseUrl() << " (data "
                        << options.dataFile << ")\n";
    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    const int rc = app.exec();
    emulator.stop();
    return rc;
}
