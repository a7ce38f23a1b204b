// velbin-cloud-emulator: the local account service and document database.
#include "cloud-emulator/CloudEmulator.h"
#include "cloud-emulator/DocumentRoutes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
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
    const QCommandLineOption apiKey(QStringLiteral("api-key"),
                                    QStringLiteral("Seeds the shared service key document apiKeys/<id> (repeatable)."),
                                    QStringLiteral("id=key"));
    parser.addOptions({data, host, port, project, lifetime, apiKey});
    // process() prints the help or an error and ends the program itself on --help or an unknown
    // option, so the lines below only see a command line that parsed.
    parser.process(app);

    CloudEmulator::Options options;
    options.dataFile = parser.value(data);
    options.host = parser.value(host);
    options.projectId = parser.value(project);
    options.idTokenLifetimeSeconds = parser.value(lifetime).toLongLong();
    // toLongLong() gives 0 for text that is not a number, so "abc", "0" and "-5" all end up as
    // 3600 seconds.
    if (options.idTokenLifetimeSeconds <= 0)
        options.idTokenLifetimeSeconds = 3600;

    CloudEmulator emulator(options);
    // Seeding comes before start(), so the key documents are in place before the first request can
    // arrive. A malformed seed ends the run before the emulator listens, though seeds ahead of it
    // have already been handed to seedDocument().
    for (const QString& seed : parser.values(apiKey)) {
        const qsizetype equals = seed.indexOf(QLatin1Char('='));
        // The first '=' splits the seed, so a key may hold more of them: "a=b=c" gives id "a" and
        // key "b=c". A missing '=' (-1) and an empty id (0) are both refused, while "a=" passes
        // with an empty key.
        if (equals <= 0) {
            QTextStream(stderr) << "velbin-cloud-emulator: --api-key wants id=key\n";
            return 1;
        }
        const QString id = seed.left(equals);
        // Each field is wrapped with its type, so the id "a" becomes {"stringValue": "a"}.
        const auto text = [](const QString& value) { return QJsonObject{{QStringLiteral("stringValue"), value}}; };
        seedDocument(emulator, QStringLiteral("apiKeys"), id,
                     QJsonObject{{QStringLiteral("id"), text(id)}, {QStringLiteral("key"), text(seed.mid(equals + 1))}});
    }
    if (!emulator.start(parser.value(port).toInt())) {
        QTextStream(stderr) << "velbin-cloud-emulator: cannot listen on " << options.host << ':' << parser.value(port)
                            << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "velbin-cloud-emulator listening on " << emulator.baseUrl() << " (data " << options.dataFile << ")\n"
        << "admin token (for /emulator/v1): " << emulator.adminToken();
    if (!emulator.adminTokenFile().isEmpty())
        out << " (kept in " << emulator.adminTokenFile() << ")";
    // Qt::endl flushes. Without it the text could sit in the buffer until main returns, because
    // the stream lives as long as the event loop runs.
    out << Qt::endl;
    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    const int rc = app.exec();
    // Reached once the event loop has ended. The loop's exit code is kept in rc and returned after
    // the emulator has stopped.
    emulator.stop();
    return rc;
}
