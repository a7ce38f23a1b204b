/*
 * Stands between an HTTP client and one upstream server and spoils chosen exchanges. One thread
 * accepts loopback connections and gives each its own detached thread, which reads requests in
 * turn, asks the rule table for a fault, and then answers by itself, waits, drops, cuts or
 * forwards over a fresh upstream connection. The rules, random generator, counters, upstream
 * address and set of open sockets are shared under one mutex. Stopping shuts the sockets down to
 * wake blocked threads, then waits until none is left serving, since those threads use the proxy
 * object.
 */
#include "Support/FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace TestSupport {

namespace {

// One HTTP message as read from a socket: its head and body bytes as they came.
struct Message {
    std::string head; // start line and headers, with the blank line
    std::string body; // framing included (chunks as they came)
    std::string startLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t bodyStart = 0; // where the payload starts within `body` (0 unless chunked)

    // Names compare without regard to case. The lengths must match first, because the
    // three-iterator std::equal would otherwise read past a shorter `name`. With repeated headers
    // the first one wins.
    std::optional<std::string> header(std::string_view name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size()
                && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                   }))
                return value;
        }
        return std::nullopt;
    }
    // Only the header's value is lowered, so `token` has to be passed in lower case. It is a
    // substring test: "keep-alive, Close" contains "close".
    bool headerHas(std::string_view name, std::string_view token) const
    {
        const auto value = header(name);
        if (!value)
            return false;
        std::string lower(*value);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower.find(token) != std::string::npos;
    }
};

// Reads from a socket with what was read ahead kept for the next message.
class Reader {
public:
    explicit Reader(int fd) : m_fd(fd) {}

    // The head of the next message; false at the end of the stream or an error.
    bool readHead(Message& message)
    {
        // Searches the buffer before receiving, since the previous read may already have brought
        // in this head. More than 1 MiB without a blank line counts as failure, which bounds the
        // memory one peer can take.
        std::size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (m_buffer.size() > 1 << 20 || !fill())
                return false;
        }
        message.head = m_buffer.substr(0, end + 4);
        m_buffer.erase(0, end + 4);
        std::size_t lineEnd = message.head.find("\r\n");
        message.startLine = message.head.substr(0, lineEnd);
        // Walks the header lines and stops before the final blank one. For "GET /
        // HTTP/1.1\r\nHost: x\r\n\r\n" (27 bytes) `at` starts at 16, moves to 25 after the Host
        // line, and 25 is size - 2, so the loop ends.
        std::size_t at = lineEnd + 2;
        while (at < message.head.size() - 2) {
            const std::size_t next = message.head.find("\r\n", at);
            const std::string line = message.head.substr(at, next - at);
            at = next + 2;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            // A value of blanks only ends up empty: the first erase gets npos and clears it, and
            // in the second npos + 1 wraps to 0.
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t") + 1);
            message.headers.emplace_back(line.substr(0, colon), value);
        }
        return true;
    }

    // The body the head announces: by Content-Length, in chunks, or (`untilClose`) to the end.
    bool readBody(Message& message, bool untilClose)
    {
        // Chunked framing is looked at before Content-Length, so it decides when a message carries
        // both.
        if (message.headerHas("Transfer-Encoding", "chunked"))
            return readChunks(message);
        if (const auto length = message.header("Content-Length")) {
            std::size_t size = 0;
            const auto parsed = std::from_chars(length->data(), length->data() + length->size(), size);
            if (parsed.ec != std::errc())
                return false;
            return take(message.body, size);
        }
        // Without either header a response runs until the server closes, while a request simply
        // has no body. Passing true for a request would block here, as the client keeps its end
        // open for the answer.
        if (untilClose) {
            while (fill()) {
            }
            // The explicit clear is needed because a moved-from string has no specified content,
            // and the buffer is searched again by later reads.
            message.body = std::move(m_buffer);
            m_buffer.clear();
        }
        return true;
    }

private:
    // Appends whatever one recv delivers, which may be part of a message or reach into the next.
    // End of stream and errors both give false; an interrupted call is retried.
    bool fill()
    {
        char chunk[64 * 1024];
        while (true) {
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got > 0) {
                m_buffer.append(chunk, static_cast<std::size_t>(got));
                return true;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
    }
    // Moves exactly `size` bytes to `out` and leaves the surplus in the buffer, where the next
    // message on a kept-alive connection begins.
    bool take(std::string& out, std::size_t size)
    {
        while (m_buffer.size() < size) {
            if (!fill())
                return false;
        }
        out.append(m_buffer, 0, size);
        m_buffer.erase(0, size);
        return true;
    }
    // Hands the line on twice: with its CRLF appended to `out`, so the forwarded bytes stay
    // unchanged, and without it in `m_line` for parsing.
    bool readLine(std::string& out)
    {
        std::size_t end;
        while ((end = m_buffer.find("\r\n")) == std::string::npos) {
            if (!fill())
                return false;
        }
        out.append(m_buffer, 0, end + 2);
        const std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 2);
        m_line = line;
        return true;
    }
    // Copies the chunks through undecoded. For "5\r\nhello\r\n0\r\n\r\n" the size line gives 5,
    // take() moves 7 bytes ("hello" and its CRLF), then size 0 leads to the trailer lines, where
    // the empty one ends the body. Sizes are hexadecimal, and parsing stops at the first other
    // character, so a chunk extension after ';' is passed on but not interpreted.
    bool readChunks(Message& message)
    {
        while (true) {
            if (!readLine(message.body))
                return false;
            std::size_t size = 0;
            const auto parsed = std::from_chars(m_line.data(), m_line.data() + m_line.size(), size, 16);
            if (parsed.ec != std::errc())
                return false;
            if (size == 0) {
                // Trailers, to the blank line.
                do {
                    if (!readLine(message.body))
                        return false;
                } while (!m_line.empty());
                return true;
            }
            if (!take(message.body, size + 2))
                return false;
        }
    }

    int m_fd;
    std::string m_buffer;
    std::string m_line;
};

// send may accept only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// write to a closed peer into an error return; otherwise SIGPIPE would by default end the whole
// test process.
bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

int connectTo(const std::string& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1
        || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Head and body go out in separate sends; without TCP_NODELAY the second small one could be
    // held back until the first is acknowledged, adding delays no rule asked for.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The client closed its end (it gave up waiting): what is sent now goes nowhere.
bool clientHasGone(int fd)
{
    // The zero timeout makes this a look at the present state, not a wait. POLLRDHUP also reports
    // a peer that closed only its sending side, and unread request bytes do not count because
    // POLLIN is not asked for.
    pollfd watched{fd, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Gives 0 when the line has no space or no number after it. In "HTTP/1.1 200 OK" parsing starts
// after the first space and stops at the next, giving 200.
int statusOf(const std::string& startLine)
{
    // "HTTP/1.1 200 OK"
    const std::size_t space = startLine.find(' ');
    if (space == std::string::npos)
        return 0;
    int status = 0;
    std::from_chars(startLine.data() + space + 1, startLine.data() + startLine.size(), status);
    return status;
}

std::string reasonOf(int status)
{
    switch (status) {
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

std::string googleStatusOf(int status)
{
    switch (status) {
    case 429: return "RESOURCE_EXHAUSTED";
    case 500: return "INTERNAL";
    case 503: return "UNAVAILABLE";
    default: return "UNKNOWN";
    }
}

// An answer of the proxy's own, shaped as the service's error replies.
std::string errorAnswer(int status)
{
    const std::string body = "{\"error\":{\"code\":" + std::to_string(status) + ",\"message\":\"Injected by the fault proxy.\","
        + "\"status\":\"" + googleStatusOf(status) + "\"}}";
    // Content-Length is computed from the body so the client knows where the answer ends and can
    // reuse the connection, which serve() keeps open after such an answer. Only 429 carries
    // Retry-After.
    return "HTTP/1.1 " + std::to_string(status) + ' ' + reasonOf(status) + "\r\nContent-Type: application/json\r\n"
        + "Content-Length: " + std::to_string(body.size()) + "\r\n" + (status == 429 ? "Retry-After: 1\r\n" : "")
        + "Connection: keep-alive\r\n\r\n" + body;
}

std::optional<Fault> faultFromText(std::string_view kind)
{
    if (kind == "pass")
        return Fault::pass();
    // The waits start at zero here; FaultRule::parse fills them in from the part after the colon.
    if (kind == "delay")
        return Fault::delay({}, {});
    if (kind == "hold")
        return Fault::hold({}, {});
    if (kind == "drop-before")
        return Fault::dropBeforeAnswer();
    if (kind == "drop-after")
        return Fault::dropAfterAnswer();
    if (kind == "cut")
        return Fault::cutBody();
    // A bare number becomes an answer with that status. The whole text must be digits and lie in
    // 100 to 599, so "503" is taken while "503x" and "600" are refused.
    int status = 0;
    const auto parsed = std::from_chars(kind.data(), kind.data() + kind.size(), status);
    if (parsed.ec == std::errc() && parsed.ptr == kind.data() + kind.size() && status >= 100 && status < 600)
        return Fault::answer(status);
    return std::nullopt;
}

} // namespace

std::optional<FaultRule> FaultRule::parse(std::string_view text)
{
    FaultRule rule;
    std::size_t at = 0;
    while (at < text.size()) {
        // With no further space find gives npos, which min turns into the text's length. `at` then
        // lands one past the end and the loop stops.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view token = text.substr(at, end - at);
        at = end + 1;
        if (token.empty())
            continue;
        if (token.starts_with("method=")) {
            rule.method = std::string(token.substr(7));
            continue;
        }
        if (token.starts_with("path=")) {
            rule.pathPattern = std::string(token.substr(5));
            continue;
        }
        if (token.starts_with("times=")) {
            const auto parsed = std::from_chars(token.data() + 6, token.data() + token.size(), rule.times);
            if (parsed.ec != std::errc())
                return std::nullopt;
            continue;
        }
        std::string_view spec = token;
        double chance = 1.0;
        if (const std::size_t sign = spec.find('@'); sign != std::string_view::npos) {
            const auto parsed = std::from_chars(spec.data() + sign + 1, spec.data() + spec.size(), chance);
            if (parsed.ec != std::errc() || chance < 0 || chance > 1)
                return std::nullopt;
            spec = spec.substr(0, sign);
        }
        std::string_view waits;
        if (const std::size_t colon = spec.find(':'); colon != std::string_view::npos) {
            waits = spec.substr(colon + 1);
            spec = spec.substr(0, colon);
        }
        std::optional<Fault> fault = faultFromText(spec);
        if (!fault)
            return std::nullopt;
        if (!waits.empty()) {
            const std::size_t dash = waits.find('-');
            long long least = 0;
            long long most = 0;
            const auto first = std::from_chars(waits.data(), waits.data() + std::min(dash, waits.size()), least);
            if (first.ec != std::errc())
                return std::nullopt;
            // A single number means a fixed wait: "hold:200" gives 200 for both bounds. The max
            // below keeps least <= most, as the distribution in decide() requires, so "300-100"
            // becomes a fixed 300 ms.
            most = least;
            if (dash != std::string_view::npos
                && std::from_chars(waits.data() + dash + 1, waits.data() + waits.size(), most).ec != std::errc())
                return std::nullopt;
            fault->least = std::chrono::milliseconds(least);
            fault->most = std::chrono::milliseconds(std::max(least, most));
        }
        rule.table.emplace_back(chance, *fault);
    }
    if (rule.table.empty())
        return std::nullopt;
    return rule;
}

FaultProxy::FaultProxy(std::string upstreamHost, int upstreamPort, std::uint64_t seed)
    : m_upstreamHost(std::move(upstreamHost)), m_upstreamPort(upstreamPort), m_random(seed)
{
}

FaultProxy::~FaultProxy()
{
    stop();
}

// Port 0 lets the system choose a free one; getsockname then reads back the real number for
// hostAndPort(). On failure the listener returns to -1, which stop() takes as not running.
bool FaultProxy::start(int port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 128) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    // Must be cleared before the thread starts, or after an earlier stop() the accept loop would
    // end at once.
    m_stopping = false;
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

// Does nothing when not running, so the destructor may follow an explicit call. The flag is set
// before the sweep over the open sockets, so a connection tracked later sees it and shuts itself
// down. The listener is closed only after the join, which keeps its number from being reused while
// accept still holds it. After the join no new connection can raise m_serving, so waiting for 0 is
// final.
void FaultProxy::stop()
{
    if (m_listener < 0)
        return;
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    {
        std::unique_lock lock(m_mutex);
        for (const int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
        m_changed.notify_all();
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    ::close(m_listener);
    m_listener = -1;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_serving == 0; });
}

QString FaultProxy::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FaultProxy::baseUrl() const
{
    return QStringLiteral("http://") + hostAndPort();
}

// Takes effect from the next forward on, as serve() copies the address under the lock for each
// request it forwards, also on connections already open.
void FaultProxy::setUpstream(std::string host, int port)
{
    const std::lock_guard lock(m_mutex);
    m_upstreamHost = std::move(host);
    m_upstreamPort = port;
}

// Restarts the random sequence. The same rules and the same order of matching requests then draw
// the same faults and waits.
void FaultProxy::setSeed(std::uint64_t seed)
{
    const std::lock_guard lock(m_mutex);
    m_random.seed(seed);
}

void FaultProxy::addRule(FaultRule rule)
{
    // The pattern is built once here, before the lock is taken, rather than for each request. An
    // empty one stays unset and lets any target match.
    Rule held{std::move(rule), std::nullopt};
    if (!held.rule.pathPattern.empty())
        held.pattern.emplace(QString::fromStdString(held.rule.pathPattern));
    const std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(held));
}

void FaultProxy::setRules(std::vector<FaultRule> rules)
{
    {
        // The lock is given up before the loop because addRule() takes it itself.
        const std::lock_guard lock(m_mutex);
        m_rules.clear();
    }
    for (FaultRule& rule : rules)
        addRule(std::move(rule));
}

FaultProxy::Counts FaultProxy::counts() const
{
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

// `change` runs with the mutex held, so it must not call anything that locks it again, such as
// decide() or track().
void FaultProxy::count(const std::function<void(Counts&)>& change)
{
    const std::lock_guard lock(m_mutex);
    change(m_counts);
}

void FaultProxy::track(int fd)
{
    const std::lock_guard lock(m_mutex);
    m_open.insert(fd);
    // Covers a socket opened after stop() swept the set: it is shut down here, so its first read
    // or write ends instead of blocking stop().
    if (m_stopping)
        ::shutdown(fd, SHUT_RDWR);
}

void FaultProxy::untrack(int fd)
{
    const std::lock_guard lock(m_mutex);
    m_open.erase(fd);
}

// The first matching rule settles the matter, even if its roll hits no fault; later rules are not
// tried. Rule order therefore matters.
FaultProxy::Decision FaultProxy::decide(const std::string& method, const std::string& target)
{
    const std::lock_guard lock(m_mutex);
    for (Rule& held : m_rules) {
        FaultRule& rule = held.rule;
        if (rule.times == 0 || (!rule.method.empty() && rule.method != method)
            || (held.pattern && !held.pattern->match(QString::fromStdString(target)).hasMatch()))
            continue;
        // A negative count means no limit, and 0 means used up. A match spends one use whatever
        // the roll brings.
        if (rule.times > 0)
            --rule.times;
        const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
        // The chances are stacked along 0 to 1. With 0.25 and 0.5 a roll of 0.1 takes the first
        // fault, 0.6 the second (below 0.75), and 0.9 neither, which returns the default Decision.
        // Entries beyond a running sum of 1 are never reached.
        double reached = 0;
        for (const auto& [chance, fault] : rule.table) {
            reached += chance;
            if (roll < reached) {
                Decision decision{fault, {}};
                if (fault.most > fault.least)
                    decision.wait = std::chrono::milliseconds(std::uniform_int_distribution<long long>(
                        fault.least.count(), fault.most.count())(m_random));
                else
                    decision.wait = fault.least;
                return decision;
            }
        }
        return {};
    }
    return {};
}

// True when the full time has passed, false when stop() cut it short. The predicate keeps other
// notifications, such as a connection ending, from ending the wait early.
bool FaultProxy::waitFor(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, wait, [this] { return m_stopping.load(); });
}

void FaultProxy::acceptLoop()
{
    while (!m_stopping) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            // Counted before the thread exists, so stop() cannot find 0 while a connection is
            // about to be served.
            const std::lock_guard lock(m_mutex);
            ++m_serving;
            ++m_counts.connections;
        }
        std::thread([this, client] {
            serve(client);
            // Decrement and notification share the lock: stop() can only return, and the proxy be
            // destroyed, after this thread is done with the condition variable.
            const std::lock_guard lock(m_mutex);
            --m_serving;
            m_changed.notify_all();
        }).detach();
    }
}

// Owns `client` and closes it at the end. Leaving the loop by break is how a connection gets
// dropped; continue keeps it for the next request.
void FaultProxy::serve(int client)
{
    track(client);
    Reader fromClient(client);
    while (!m_stopping) {
        Message request;
        if (!fromClient.readHead(request) || !fromClient.readBody(request, false))
            break;
        ++m_inFlight;
        // The destructor lowers the in-flight number on every way out of this round, be it break,
        // continue or the normal end.
        struct Done {
            std::atomic<int>& inFlight;
            ~Done() { --inFlight; }
        } done{m_inFlight};
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is "GET" and the target
        // the two characters from 4, "/a".
        const std::size_t space = request.startLine.find(' ');
        const std::string method = request.startLine.substr(0, space);
        const std::size_t targetEnd = request.startLine.find(' ', space + 1);
        const std::string target = request.startLine.substr(space + 1, targetEnd - space - 1);
        const Decision decision = decide(method, target);
        const Fault::Kind kind = decision.fault.kind;
        count([&](Counts& c) {
            ++c.requests;
            switch (kind) {
            case Fault::Kind::pass: ++c.passed; break;
            case Fault::Kind::delay: ++c.delayed; break;
            case Fault::Kind::hold: ++c.held; break;
            case Fault::Kind::dropBeforeAnswer: ++c.droppedBefore; break;
            case Fault::Kind::dropAfterAnswer: ++c.droppedAfter; break;
            case Fault::Kind::cutBody: ++c.cut; break;
            case Fault::Kind::answer: ++c.answered[decision.fault.status]; break;
            }
        });
        if (kind == Fault::Kind::answer) {
            if (!sendAll(client, errorAnswer(decision.fault.status)))
                break;
            continue;
        }
        // The server never sees this request, unlike dropAfterAnswer below, where it has handled
        // the request and only the answer is lost.
        if (kind == Fault::Kind::dropBeforeAnswer)
            break;
        // The wait goes on when the client gives up: the request is on its way all the same.
        if ((kind == Fault::Kind::delay || kind == Fault::Kind::hold) && !waitFor(decision.wait))
            break;

        std::string host;
        int port = 0;
        {
            const std::lock_guard lock(m_mutex);
            host = m_upstreamHost;
            port = m_upstreamPort;
        }
        const int upstream = connectTo(host, port);
        if (upstream < 0) {
            count([](Counts& c) { ++c.unreachable; });
            break; // as a network without the server: the connection goes
        }
        track(upstream);
        Message response;
        Reader fromServer(upstream);
        const bool sent = sendAll(upstream, request.head) && sendAll(upstream, request.body);
        if (sent)
            count([](Counts& c) { ++c.forwarded; });
        bool answered = sent && fromServer.readHead(response);
        if (answered) {
            const int status = statusOf(response.startLine);
            // These answers have no body even if their head names a Content-Length, as one to HEAD
            // may; reading it would wait for bytes that never come.
            const bool bodiless = method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
            answered = bodiless || fromServer.readBody(response, true);
        }
        // Untracked before the close, because the number may be reused at once and stop() would
        // then shut down a stranger's socket.
        untrack(upstream);
        ::close(upstream);
        if (!answered) {
            count([](Counts& c) { ++c.unreachable; });
            break;
        }
        if (kind == Fault::Kind::dropAfterAnswer)
            break;
        if (kind == Fault::Kind::cutBody) {
            // The head as it came, then half of the body: the client waits for more and finds the end.
            sendAll(client, response.head);
            // Content-Length still names the full size: of a 101-byte body 50 bytes are sent, and
            // closing the connection reveals the gap.
            sendAll(client, std::string_view(response.body).substr(0, response.body.size() / 2));
            break;
        }
        // The hang-up is checked first because a send to a client that has closed can still
        // succeed locally, and the answer would not be counted as late.
        if (clientHasGone(client) || !sendAll(client, response.head) || !sendAll(client, response.body)) {
            count([](Counts& c) { ++c.answeredLate; });
            break;
        }
        if (response.headerHas("Connection", "close") || request.headerHas("Connection", "close"))
            break;
    }
    untrack(client);
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

} // namespace TestSupport
