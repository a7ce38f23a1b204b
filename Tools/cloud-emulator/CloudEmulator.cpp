#include "cloud-emulator/CloudEmulator.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <httplib.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <VelCore/JsonDocument.h>

namespace {

// Smaller replies go as they are.
constexpr qsizetype gzipMinimumBytes = 1024;

// No trailing slash here: handle() adds one for the comparison and keeps it as the start of the
// remaining path.
const QStringList servicePrefixes = {QStringLiteral("/identitytoolkit.googleapis.com"),
                                     QStringLiteral("/securetoken.googleapis.com"),
                                     QStringLiteral("/firestore.googleapis.com")};

// Without padding, 32 bytes give 43 characters. The alphabet has no '.', so the dots that join the
// parts of a token stay unambiguous.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Decoding is strict: a character outside the URL alphabet gives nullopt instead of being skipped,
// so a malformed token part is refused by the caller.
std::optional<QByteArray> fromBase64Url(const QByteArray& text)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// A length mismatch returns at once; for equal lengths the loop collects the XOR of every byte
// pair and has no early exit, so the time does not tell where the first difference lies.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Used only when an error names no status of its own. Codes not listed become INTERNAL, which is
// why handle() passes UNIMPLEMENTED explicitly with its 405.
QString googleStatusFor(int status)
{
    switch (status) {
    case 400: return QStringLiteral("INVALID_ARGUMENT");
    case 401: return QStringLiteral("UNAUTHENTICATED");
    case 403: return QStringLiteral("PERMISSION_DENIED");
    case 404: return QStringLiteral("NOT_FOUND");
    case 409: return QStringLiteral("ALREADY_EXISTS");
    case 429: return QStringLiteral("RESOURCE_EXHAUSTED");
    default: return QStringLiteral("INTERNAL");
    }
}

// Whether an Accept-Encoding header value admits gzip (a "q=0" refuses it).
bool acceptsGzip(const QByteArray& header)
{
    for (const QByteArray& item : header.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts.first().trimmed().toLower();
        // The wildcard counts as gzip, so "br, *" is accepted while "br" alone or an empty header
        // is not.
        if (coding != "gzip" && coding != "*")
            continue;
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts.at(i).trimmed().toLower();
            if (parameter.startsWith("q=") && parameter.mid(2).toDouble() == 0.0)
                refused = true;
        }
        if (!refused)
            return true;
    }
    return false;
}

// The gzip form of a body, or none when zlib fails.
std::optional<std::string> gzipped(const QByteArray& body)
{
    z_stream stream{};
    // 31: a gzip header and trailer; level 1, as a front end favours speed.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound() gives the worst-case size for this stream's settings, so a single deflate()
    // call with Z_FINISH can take the whole body. It has to follow deflateInit2(), whose settings
    // it reads.
    std::string out(deflateBound(&stream, uLong(body.size())), '\0');
    // The cast only satisfies zlib's non-const input pointer; deflate() does not write to its
    // input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means the stream is incomplete. The check comes after
    // deflateEnd(), so zlib's memory is released on this path too.
    if (result != Z_STREAM_END)
        return std::nullopt;
    // Cuts the buffer from the worst-case bound down to the bytes really produced; otherwise the
    // body would end in zero bytes.
    out.resize(written);
    return out;
}

QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange() counts 32-bit words, so 32 bytes are 8 words. The buffer starts uninitialized,
    // so its size must stay a multiple of 4 or the last bytes would not be filled.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(base64Url(bytes));
}

// The token kept in `file` (made 0600 when missing), or a new one in memory when `file` is empty.
QString loadOrMakeAdminToken(const QString& file)
{
    if (file.isEmpty())
        return randomToken();
    const QByteArray path = QFile::encodeName(file);
    QFile existing(file);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString token = QString::fromLatin1(existing.readAll()).trimmed();
        // A file that is empty or holds only white space is treated like a missing one and gets a
        // new token below. An existing token is kept, but its file mode is tightened to 0600.
        if (!token.isEmpty()) {
            ::chmod(path.constData(), 0600);
            return token;
        }
    }
    const QString token = randomToken();
    // The mode argument takes effect only when open() creates the file; one that already exists
    // keeps its old mode, hence the fchmod() before the token is written.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the admin token file " + file.toStdString());
    ::fchmod(fd, 0600);
    const QByteArray text = token.toLatin1() + '\n';
    // A short write counts as a failure too, since a truncated token would be read back as a valid
    // one at the next start. The descriptor is closed before the result is checked.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write the admin token file " + file.toStdString());
    return token;
}

} // namespace

// Throws for a top-level array or scalar as well as for broken JSON. Inside a route handler,
// handle() turns that into a 400 reply.
QJsonObject EmulatorRequest::json() const
{
    QJsonParseError error;
    const QJsonDocument document = Json::parseDocument(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EmulatorError(400, QStringLiteral("INVALID_JSON : the request body is not a JSON object"));
    return document.object();
}

QUrlQuery EmulatorRequest::form() const
{
    QString text = QString::fromUtf8(body);
    // QUrlQuery does not read '+' as a space, as form encoding does. The replacement must come
    // before parsing: a real plus is still "%2B" at this point and is left alone.
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(text);
}

EmulatorResponse EmulatorResponse::json(const QJsonObject& object, int status)
{
    return EmulatorResponse{status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json"};
}

// The message appears both at the top level and in the one-element "errors" list. A non-empty
// googleStatus wins over the one derived from the HTTP code.
EmulatorResponse EmulatorResponse::error(int status, const QString& message, const QString& googleStatus)
{
    const QJsonObject detail{{QStringLiteral("message"), message},
                             {QStringLiteral("domain"), QStringLiteral("global")},
                             {QStringLiteral("reason"), QStringLiteral("invalid")}};
    const QJsonObject error{{QStringLiteral("code"), status},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("errors"), QJsonArray{detail}},
                            {QStringLiteral("status"), googleStatus.isEmpty() ? googleStatusFor(status) : googleStatus}};
    return json(QJsonObject{{QStringLiteral("error"), error}}, status);
}

// The base class is initialized first, so it copies the text for what() before the message is
// moved into the member.
EmulatorError::EmulatorError(int status, QString message, QString googleStatus)
    : std::runtime_error(message.toStdString()), status(status), message(std::move(message)),
      googleStatus(std::move(googleStatus))
{
}

// The complete type has to be visible where m_server is created and destroyed, so the definition
// stands ahead of the constructors, the destructor and stop().
struct CloudEmulator::Server {
    httplib::Server http;
};

CloudEmulator::CloudEmulator() : CloudEmulator(Options{}) {}

// The initializers read m_options because the parameter has been moved from by then. Members are
// initialized in the order the class declares them, so m_options must be declared before
// m_database and m_idTokenLifetime.
CloudEmulator::CloudEmulator(Options options)
    : m_options(std::move(options)), m_database(std::make_unique<EmulatorDatabase>(m_options.dataFile)),
      m_idTokenLifetime(m_options.idTokenLifetimeSeconds)
{
    m_database->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS emulator_meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)"));
    // The signing key stays with the data file, so tokens outlive a restart of the emulator.
    QVariant key = m_database->scalar(QStringLiteral("SELECT value FROM emulator_meta WHERE key = 'signingKey'"));
    // An invalid variant means no key is stored yet. Replacing or deleting this row makes every
    // token signed so far fail its signature check.
    if (!key.isValid()) {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        m_database->query(QStringLiteral("INSERT INTO emulator_meta (key, value) VALUES ('signingKey', ?)"), {bytes});
        key = bytes;
    }
    m_signingKey = key.toByteArray();
    m_adminToken = loadOrMakeAdminToken(adminTokenFile());

    installAccountRoutes(*this);
    installDocumentRoutes(*this);
}

// The listening thread and the request handler use this object, so they must be finished before
// any member is destroyed.
CloudEmulator::~CloudEmulator()
{
    stop();
}

bool CloudEmulator::start(int port)
{
    // A running server is left as it is, even if another port is asked for; call stop() first to
    // change the port.
    if (m_server)
        return true;
    m_server = std::make_unique<Server>();
    auto& http = m_server->http;
    // An idle connection gives its worker back after 2 seconds. With the 48 workers below, eight
    // clients of six connections each fill the pool.
    http.set_keep_alive_timeout(2);
    // Replies go out at once: loopback clients would otherwise wait on delayed acknowledgements.
    http.set_tcp_nodelay(true);
    // A connection kept alive holds a worker: enough of them for several
    // clients of six connections each, or a new one waits for an idle one to time out.
    http.new_task_queue = [] { return new httplib::ThreadPool(48); };
    // One handler for every method and path; the body is read before it runs.
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        QElapsedTimer serving;
        serving.start();
        // The destructor adds the elapsed time on each way out, including the early return for
        // gzip. The time covers the wait for m_mutex and the compression.
        struct Count {
            QElapsedTimer& timer;
            std::atomic<qint64>& total;
            ~Count() { total += timer.nsecsElapsed(); }
        } count{serving, m_servingNanos};
        EmulatorRequest request;
        request.method = QString::fromStdString(req.method);
        request.path = QString::fromStdString(req.path);
        // A name that occurs several times in req.params is added once for each value.
        for (const auto& [name, value] : req.params)
            request.query.addQueryItem(QString::fromStdString(name), QString::fromStdString(value));
        request.body = QByteArray::fromStdString(req.body);
        request.contentType = QString::fromStdString(req.get_header_value("Content-Type"));
        request.authorization = QString::fromStdString(req.get_header_value("Authorization"));
        const EmulatorResponse response = handle(std::move(request));
        res.status = response.status;
        // The body is encoded here, as the service's front ends do: gzip when
        // the client takes it, never brotli (the library's brotli runs at its
        // slowest quality, tens of seconds for a reply of a few megabytes).
        // A content type with a charset keeps the library from encoding it again.
        const std::string contentType = response.contentType == "application/json"
            ? std::string("application/json; charset=UTF-8")
            : response.contentType.toStdString();
        // The limit is inclusive: 1023 bytes go out plain, 1024 may be compressed. If gzipped()
        // fails, control falls through to the plain reply.
        if (response.body.size() >= gzipMinimumBytes
            && acceptsGzip(QByteArray::fromStdString(req.get_header_value("Accept-Encoding")))) {
            if (std::optional<std::string> body = gzipped(response.body)) {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(std::move(*body), contentType);
                return;
            }
        }
        res.set_content(response.body.toStdString(), contentType);
    };
    // All of these methods reach the same handler, so handle() decides between 404 and 405 and
    // answers in the Google error format.
    const std::string any = ".*";
    http.Get(any, serve);
    http.Post(any, serve);
    http.Put(any, serve);
    http.Patch(any, serve);
    http.Delete(any, serve);
    http.Options(any, serve);
    const std::string host = m_options.host.toStdString();
    // Port 0 lets the system choose a free port, and m_port then holds the chosen one for
    // hostAndPort() and baseUrl().
    if (port == 0) {
        m_port = http.bind_to_any_port(host);
        if (m_port <= 0) {
            // Without the reset, the check at the top of the next start() would take the failed
            // server for a running one and return true.
            m_server.reset();
            return false;
        }
    } else {
        if (!http.bind_to_port(host, port)) {
            m_server.reset();
            return false;
        }
        m_port = port;
    }
    // Binding has already happened on the caller's thread, so a port in use is reported by the
    // return value; only the blocking accept loop moves to the new thread.
    m_thread = std::thread([this] { m_server->http.listen_after_bind(); });
    // A stop() before the loop runs would wait for it for ever.
    while (!m_server->http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Does nothing when no server exists, so it may be called repeatedly. The order matters:
// http.stop() makes the loop return, join() waits for it, and only then is the server it uses
// destroyed. Do not call it from a route handler, because the join would wait for the worker that
// is making the call.
void CloudEmulator::stop()
{
    if (!m_server)
        return;
    m_server->http.stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

QString CloudEmulator::hostAndPort() const
{
    return QStringLiteral("%1:%2").arg(m_options.host).arg(m_port);
}

QString CloudEmulator::baseUrl() const
{
    return QStringLiteral("http://") + hostAndPort();
}

// The pattern must match the whole path: "/v1/a" does not match "/v1/ab". m_routes is changed here
// without taking m_mutex, so add routes before start().
void CloudEmulator::addRoute(const QString& method, const QString& pattern, Handler handler)
{
    m_routes.push_back(Route{method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)), std::move(handler)});
}

EmulatorResponse CloudEmulator::handle(EmulatorRequest request)
{
    ++m_requestCount;
    for (const QString& prefix : servicePrefixes) {
        // "/firestore.googleapis.com/v1/x" becomes "/v1/x", so a route pattern needs no host part.
        // Requiring the slash keeps a longer first segment that merely begins with a prefix from
        // being cut.
        if (request.path.startsWith(prefix + QLatin1Char('/'))) {
            request.path = request.path.mid(prefix.size());
            break;
        }
    }
    // Held until the reply is built, so handlers run one at a time however many workers there are.
    const std::lock_guard lock(m_mutex);
    bool pathKnown = false;
    for (const Route& route : m_routes) {
        QRegularExpressionMatch match = route.pattern.match(request.path);
        if (!match.hasMatch())
            continue;
        pathKnown = true;
        // The search goes on after a method mismatch, because a later route may have the same path
        // with another method. Among routes that match both, the one added first wins.
        if (route.method != request.method)
            continue;
        request.match = std::move(match);
        try {
            // EmulatorError derives from std::runtime_error, so its catch must come first;
            // otherwise its status would be lost and every such error would become a 500.
            return route.handler(request);
        } catch (const EmulatorError& error) {
            return EmulatorResponse::error(error.status, error.message, error.googleStatus);
        } catch (const std::exception& error) {
            return EmulatorResponse::error(500, QString::fromUtf8(error.what()));
        }
    }
    if (pathKnown)
        return EmulatorResponse::error(405, QStringLiteral("Method not allowed"), QStringLiteral("UNIMPLEMENTED"));
    return EmulatorResponse::error(404, QStringLiteral("Not found: ") + request.path);
}

// Issuing and expiry checks both read this clock, so raising m_clockOffset ages existing tokens
// without waiting.
qint64 CloudEmulator::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

QString CloudEmulator::signIdToken(const QString& uid, const QJsonObject& extraClaims)
{
    const qint64 issuedAt = now();
    // Starting from the extra claims lets the inserts below overwrite them, so a caller cannot
    // replace the subject, audience or lifetime. Only auth_time is kept when given.
    QJsonObject claims = extraClaims;
    claims.insert(QStringLiteral("iss"), QStringLiteral("https://securetoken.google.com/") + m_options.projectId);
    claims.insert(QStringLiteral("aud"), m_options.projectId);
    claims.insert(QStringLiteral("sub"), uid);
    claims.insert(QStringLiteral("user_id"), uid);
    claims.insert(QStringLiteral("iat"), issuedAt);
    // With a lifetime of 3600, a token issued at 1000 gets exp 4600.
    claims.insert(QStringLiteral("exp"), issuedAt + m_idTokenLifetime);
    if (!claims.contains(QStringLiteral("auth_time")))
        claims.insert(QStringLiteral("auth_time"), issuedAt);
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                             {QStringLiteral("kid"), QStringLiteral("velbin-emulator")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    // The signature covers the encoded text of both parts including the dot, the same bytes
    // uidForIdToken() hashes again.
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
                                    + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signature = QMessageAuthenticationCode::hash(signingInput, m_signingKey, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

// Returns the uid or throws an EmulatorError. It takes no lock itself although it queries the
// shared database, so the caller must hold m_mutex.
QString CloudEmulator::uidForIdToken(const QString& idToken)
{
    const QByteArray token = idToken.toLatin1();
    const QList<QByteArray> parts = token.split('.');
    const EmulatorError invalid(400, QStringLiteral("INVALID_ID_TOKEN"));
    if (parts.size() != 3)
        throw invalid;
    // The signature is recomputed from the received text and checked before the claims are parsed.
    // The token's "alg" header is not consulted: HMAC-SHA256 is used regardless.
    const QByteArray expected
        = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_signingKey, QCryptographicHash::Sha256);
    const auto signature = fromBase64Url(parts[2]);
    if (!signature || !equalInConstantTime(*signature, expected))
        throw invalid;
    const auto payload = fromBase64Url(parts[1]);
    if (!payload)
        throw invalid;
    const QJsonObject claims = Json::parseDocument(*payload).object();
    const QString uid = claims.value(QStringLiteral("sub")).toString();
    if (uid.isEmpty() || claims.value(QStringLiteral("aud")).toString() != m_options.projectId
        || claims.value(QStringLiteral("iss")).toString() != QStringLiteral("https://securetoken.google.com/") + m_options.projectId)
        throw invalid;
    const qint64 issuedAt = claims.value(QStringLiteral("iat")).toInteger();
    // The end is exclusive: a token with exp 4600 is already refused at 4600. A missing exp reads
    // as 0 and so counts as expired.
    if (claims.value(QStringLiteral("exp")).toInteger() <= now())
        throw EmulatorError(400, QStringLiteral("TOKEN_EXPIRED"));
    const auto rows = m_database->query(QStringLiteral("SELECT valid_since FROM accounts WHERE uid = ?"), {uid});
    if (rows.empty())
        throw EmulatorError(400, QStringLiteral("USER_NOT_FOUND"));
    // iat is in seconds and valid_since in milliseconds. With valid_since 5000500, a token from
    // second 5000 is refused (5000000 is less) and one from 5001 passes.
    if (issuedAt * 1000 < rows.front()[0].toLongLong())
        throw EmulatorError(400, QStringLiteral("TOKEN_EXPIRED"));
    return uid;
}

// An empty result for an in-memory database makes loadOrMakeAdminToken() create a token that lives
// only as long as this object. Otherwise "data.db" gives "data.db.admin-token".
QString CloudEmulator::adminTokenFile() const
{
    if (m_options.dataFile.isEmpty() || m_options.dataFile == QLatin1String(":memory:"))
        return QString();
    return m_options.dataFile + QStringLiteral(".admin-token");
}

// Returns normally only for a matching token. The scheme name is compared without case, the token
// itself exactly; a missing header fails the prefix test and gives the same 401.
void CloudEmulator::requireAdmin(const EmulatorRequest& request) const
{
    static const QString bearer = QStringLiteral("Bearer ");
    const QString& header = request.authorization;
    if (!header.startsWith(bearer, Qt::CaseInsensitive)
        || !equalInConstantTime(header.mid(bearer.size()).trimmed().toLatin1(), m_adminToken.toLatin1()))
        throw EmulatorError(401, QStringLiteral("The emulator's admin token is required."), QStringLiteral("UNAUTHENTICATED"));
}

std::optional<QString> CloudEmulator::uidForAuthorization(const QString& authorizationHeaderValue, const QString& project)
{
    // Tokens name the emulator's project in their audience and issuer.
    if (project != m_options.projectId)
        return std::nullopt;
    return uidForAuthorization(authorizationHeaderValue);
}

// A missing header and a refused token both give nullopt, so the caller cannot tell them apart.
// Other exceptions, such as one from the database, pass through.
std::optional<QString> CloudEmulator::uidForAuthorization(const QString& authorizationHeaderValue)
{
    static const QString bearer = QStringLiteral("Bearer ");
    if (!authorizationHeaderValue.startsWith(bearer, Qt::CaseInsensitive))
        return std::nullopt;
    // This is the mutex handle() holds while a route runs, so a call from inside a handler would
    // lock it a second time.
    const std::lock_guard lock(m_mutex);
    try {
        return uidForIdToken(authorizationHeaderValue.mid(bearer.size()).trimmed());
    } catch (const EmulatorError&) {
        return std::nullopt;
    }
}
