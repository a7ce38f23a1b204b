#pragma once

#include "DaySummary/Assistant/AssistantSettings.h"
#include "Arch/BuiltinDependencies.h"
#include "Models/DaySummary.h"
#include "Models/Event.h"
#include "Utilities/KeychainHelper.h"
#include "VelCore/Models/TaskDo.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class FirestoreClient;

// What a day summary request can end with beyond the service's own errors.
class GPTManagerError : public std::runtime_error {
public:
    enum class Case { noResult, jsonParsing };
    static constexpr Case noResult = Case::noResult;
    static constexpr Case jsonParsing = Case::jsonParsing;

    explicit GPTManagerError(Case which);
    Case errorCase() const { return m_case; }
    // "No result from OpenAI", "Error parsing JSON".
    QString rawValue() const;
    bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
};

// Writes the user's day summary with the assistant: gathers the calendar
// events and open tasks of the days ahead, asks the chat completion service
// once, saves the encrypted copy to the cloud and publishes the summary in
// the shared `daySummary`. The prompt and the reply (the user's tasks and
// events) are never logged. Without a key nothing leaves the machine.
class GPTManager {
public:
    struct Services {
        // The system calendar's events of one day; throws its error.
        std::function<QCoro::Task<QList<Event>>(Date day)> fetchEvents;
        // The stored tasks of one day; throws the store's error.
        std::function<QCoro::Task<QList<TaskDo>>(Date day)> fetchTasks;
        std::shared_ptr<FirestoreClient> firestoreClient;
        KeychainStore keychain;
        std::function<AssistantSettings()> settings;
        arch::DateProvider::Value now;
        arch::CalendarValue calendar;
        std::chrono::milliseconds timeout = std::chrono::seconds(60);

        // Over the calendar control, the task store, the cloud client and the
        // keychain of the current scope, with the stored settings.
        static Services current();
    };

    explicit GPTManager(Services services);

    // The new summary is in `daySummary` on return (and, with cloud sync on,
    // in the user's cloud document). Throws the request's and the cloud's
    // errors; a day whose events or tasks cannot be read is printed and skipped.
    QCoro::Task<> generateDaySummary() const;
    // Throws KeychainHelper::KeychainError::noApiKey without a key (nothing
    // is sent), ChatCompletionError, and GPTManagerError. The summary is unseen.
    QCoro::Task<DaySummary> requestDaySummary(QString prompt) const;
    // From the start of today through the first day of the week that is at
    // least a week away: 8 to 14 days, each at its start.
    QList<Date> summaryDays() const;
    QString makeDaySummaryPrompt(QList<Event> events, const QList<TaskDo>& tasks) const;

    const Services& services() const { return *m_services; }

private:
    std::shared_ptr<const Services> m_services;
};

// `gptManager`. Live: one manager for the process; test: a new one on every
// read, over the test scope's values.
struct GPTManagerProvider {
    using Value = std::shared_ptr<GPTManager>;
    static Value liveValue();
    static Value testValue();
};
