// Messages a later start sends the running one over the single-instance
// socket, and the URLs in them: a message decodes to at most the allowed
// number of URLs, each within its length and never a local file, or is
// refused whole; a com.velbin: redirect is taken only by a sign-in that sent
// its state, which here none did.

#include "FuzzSupport.h"

#include "App/SingleInstance.h"
#include "Data/Calendar/Google/GoogleConfiguration.h"
#include "Data/Calendar/Google/GoogleSignIn.h"

#include <QNetworkAccessManager>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QNetworkAccessManager network;
    static GoogleConfiguration configuration = [] {
        GoogleConfiguration c;
        c.clientID = QStringLiteral("fuzz.apps.example");
        c.calendarAPI = QUrl(QStringLiteral("http://127.0.0.1:1/calendar/v3"));
        c.tokenEndpoint = QUrl(QStringLiteral("http://127.0.0.1:1/token"));
        c.authorizationEndpoint = QUrl(QStringLiteral("http://127.0.0.1:1/auth"));
        return c;
    }();
    static GoogleSignIn signIn(configuration, &network, [](const QUrl&) { return true; });

    const QByteArray input = Fuzz::bytes(data, size);
    const std::optional<QList<QUrl>> urls = SingleInstance::decode(input);
    // The same bytes as a command line, one argument a line.
    QStringList arguments{QStringLiteral("velbin")};
    for (const QByteArray& line : input.split('\n'))
        arguments << QString::fromUtf8(line);
    const QList<QUrl> fromArguments = SingleInstance::urlsFromArguments(arguments);
    Fuzz::check(fromArguments.size() <= SingleInstance::maxUrls, "too many URLs from a command line");
    if (!urls)
        return 0;
    Fuzz::check(input.size() <= SingleInstance::maxMessageBytes, "an overlong message was taken");
    Fuzz::check(urls->size() <= SingleInstance::maxUrls, "too many URLs in a message");
    for (const QUrl& url : *urls) {
        Fuzz::check(!url.scheme().isEmpty() && !url.isLocalFile(), "a URL without a scheme or of a local file",
                    url.toString());
        Fuzz::check(url.toString().size() <= SingleInstance::maxUrlLength, "an overlong URL", url.toString());
        Fuzz::check(!signIn.handleRedirect(url), "a redirect taken without a sign-in", url.toString());
    }
    // What a message carries, a message carries again.
    Fuzz::check(SingleInstance::decode(SingleInstance::encode(*urls)) == urls, "a message reads differently once sent on",
                QString::fromUtf8(input));
    return 0;
}
