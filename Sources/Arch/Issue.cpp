/*
 * Routes run-time issue reports to one process-wide handler behind a mutex, or to the log when
 * none is set; IssueCapture swaps itself in as that handler and puts the previous one back.
 */
#include "Arch/Issue.h"

#include "Arch/Log.h"

#include <mutex>

namespace arch {
namespace {
std::mutex g_mutex;
IssueHandler g_handler;
} // namespace

void reportIssue(const QString& message)
{
    // A copy is called, outside the lock, so a handler may itself call setIssueHandler.
    IssueHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler)
        handler(message);
    else
        qCWarning(lcArch).noquote() << message;
}

IssueHandler setIssueHandler(IssueHandler handler)
{
    std::lock_guard lock(g_mutex);
    std::swap(handler, g_handler);
    return handler;
}

IssueCapture::IssueCapture()
{
    m_previous = setIssueHandler([this](const QString& message) { m_messages.append(message); });
}

IssueCapture::~IssueCapture()
{
    setIssueHandler(std::move(m_previous));
}

bool IssueCapture::contains(const QString& fragment) const
{
    for (const auto& message : m_messages)
        if (message.contains(fragment))
            return true;
    return false;
}

} // namespace arch
