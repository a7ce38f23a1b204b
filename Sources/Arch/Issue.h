#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace arch {

// A misuse or a broken expectation found at run time: an action sent to an
// absent child, an unimplemented test dependency, a failed TestStore assertion.
// In the program it is logged; tests install a handler that fails the test.
void reportIssue(const QString& message);

using IssueHandler = std::function<void(const QString&)>;
// Replaces the handler; returns the previous one.
IssueHandler setIssueHandler(IssueHandler handler);

// Collects the issues reported while it lives instead of passing them on:
// the way to test that something reports an issue.
class IssueCapture {
public:
    IssueCapture();
    ~IssueCapture();
    IssueCapture(const IssueCapture&) = delete;
    IssueCapture& operator=(const IssueCapture&) = delete;

    const QStringList& messages() const { return m_messages; }
    bool contains(const QString& fragment) const;

private:
    QStringList m_messages;
    IssueHandler m_previous;
};

} // namespace arch
