/*
 * Builds a prompt from the coming days' events and tasks, asks the chat completion service for a
 * summary in JSON, and stores the parsed result. generateDaySummary drives the whole path: it
 * reads the events and tasks one day after the other, has the prompt written from them and passes
 * it to requestDaySummary. The result is saved through the user client first and set in the shared
 * key only once that save has ended without throwing. Copies of a manager share one constant
 * Services object, through which the data, clock and settings come.
 */
#include "DaySummary/Assistant/GPTManager.h"

#include "DaySummary/Assistant/ChatCompletionClient.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Models/DateFormats.h"
#include "Models/SharedKeys.h"
#include "VelCore/Json.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <VelCore/JsonDocument.h>

namespace {

// The markers stand for the weekday, the date with time, the event lines and the task lines; a
// translation has to number them the same way.
const char* promptKey = "daySummaryPrompt%1%2%3%4";

// The prompt in English, the text the string catalog translates.
QString englishPrompt()
{
    return QStringLiteral(
        "Today is %1, %2. You are the friendly assistant of a day planner. These are the user's calendar events of "
        "today and the days ahead:\n%3\nThese are the user's open tasks:\n%4\n"
        "Write the user's day summary. Answer with one JSON object only: no code fences, no text before or after it. "
        "Its keys: \"greeting\" (a short, warm greeting for today), \"onThisDay\" (one short paragraph about something "
        "that happened on this date in history), \"meetings\" (a list of texts, one line for each meeting today), "
        "\"classes\" (a list of texts, one line for each class or lesson today), \"importantEvents\" (a list of today's "
        "highlights, each an object with \"title\", \"description\" and \"emoji\", one emoji) and \"upcoming\" (a list of "
        "what comes in the following days, events and deadlines, each an object with \"title\", \"description\" and "
        "\"emoji\"). Use empty lists where there is nothing to say, and keep every text short.");
}

QString promptTemplate()
{
    // translate hands back the key itself when no translation is found, which is how the fallback
    // to English is chosen.
    const QString translated = QCoreApplication::translate("GPTManager", promptKey);
    return translated == QString::fromLatin1(promptKey) ? englishPrompt() : translated;
}

QString errorText(const std::exception& error)
{
    // CodedError can be a second base beside the standard exception, as in ChatCompletionError, so
    // it is reached by a cast across the hierarchy.
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->localizedDescription();
    if (const auto* keychain = dynamic_cast<const KeychainHelper::KeychainError*>(&error))
        return keychain->localizedDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

GPTManagerError::GPTManagerError(Case which) : std::runtime_error(which == Case::noResult ? "No result from OpenAI" : "Error parsing JSON"), m_case(which) {}

// The message given to the base class doubles as the raw value, so rewording it in the constructor
// changes this too.
QString GPTManagerError::rawValue() const { return QString::fromUtf8(what()); }

GPTManager::Services GPTManager::Services::current()
{
    Services services;
    const std::shared_ptr<CalendarControl> calendar = arch::dependency<CalendarControlProvider>();
    services.fetchEvents = [calendar](Date day) { return calendar->fetchEvents(day); };
    const TaskDatabase tasks = arch::dependency<SwiftDataProvider>().taskDB;
    services.fetchTasks = [tasks](Date day) -> QCoro::Task<QList<TaskDo>> {
        // The capture is const and belongs to the lambda; this copy lives in the coroutine's own
        // frame and so lasts through the wait.
        TaskDatabase db = tasks;
        const TaskDatabase::Tasks found = co_await db.fetchTasksForDaySummary(day);
        QList<TaskDo> list = found.toList();
        co_return list;
    };
    services.firestoreClient = arch::dependency<FirestoreClientProvider>();
    services.keychain = arch::dependency<KeychainStoreProvider>();
    services.settings = [] { return AssistantSettings::current(); };
    services.now = arch::dependency<arch::DateProvider>();
    services.calendar = arch::dependency<arch::CalendarProvider>();
    return services;
}

GPTManager::GPTManager(Services services) : m_services(std::make_shared<const Services>(std::move(services))) {}

QList<Date> GPTManager::summaryDays() const
{
    const arch::CalendarValue& calendar = m_services->calendar;
    const QDate today = m_services->now().toQDateTime(calendar.timeZone).date();
    const QDate weekLater = today.addDays(7);
    // An empty list makes generateDaySummary fetch nothing, yet a prompt without events and tasks
    // is still sent.
    if (!weekLater.isValid())
        return {};
    // The first day on or after it that begins a week.
    const int weekday = arch::weekdayNumber(static_cast<Qt::DayOfWeek>(weekLater.dayOfWeek()));
    // Adding 7 keeps the left side of the modulo from being negative. With weeks beginning on
    // Monday and today a Wednesday, the step is 5, so the end is the Monday 12 days ahead and the
    // list has 13 days. In general it has 8 to 14, both ends included.
    const QDate end = weekLater.addDays((calendar.firstWeekday - weekday + 7) % 7);
    QList<Date> days;
    // Stepping by calendar date gives one entry per day even when a clock change makes a day
    // longer or shorter than 24 hours; startOfDay also copes with a skipped midnight.
    for (QDate day = today; day.isValid() && day <= end; day = day.addDays(1))
        days.append(Date::fromQDateTime(day.startOfDay(calendar.timeZone)));
    return days;
}

QString GPTManager::makeDaySummaryPrompt(QList<Event> events, const QList<TaskDo>& tasks) const
{
    const arch::CalendarValue& calendar = m_services->calendar;
    const QLocale& locale = calendar.locale;
    auto dateTime = [&](Date date) {
        const QDateTime local = date.toQDateTime(calendar.timeZone);
        return QStringLiteral("%1, %2").arg(DateFormats::mediumDate(local.date(), locale),
                                            locale.toString(local.time(), QLocale::ShortFormat));
    };
    const Date now = m_services->now();

    // The list was taken by value, so the caller's order is untouched. Events with the same start
    // keep the order they were fetched in.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.startDate < b.startDate; });
    QString eventText;
    for (const Event& event : std::as_const(events)) {
        // Timed events that have begun are over for the summary; all-day ones last the day.
        if (event.startDate > now || event.isAllDay)
            eventText += QStringLiteral("• ") + event.title + QStringLiteral(" at ") + dateTime(event.startDate) + u'\n';
    }
    QString taskText;
    // Tasks stay in the order given. One with both dates reads "• title at start (due deadline)";
    // one with neither is its title alone.
    for (const TaskDo& task : tasks) {
        taskText += QStringLiteral("• ") + task.title;
        if (task.startDate)
            taskText += QStringLiteral(" at ") + dateTime(*task.startDate);
        if (task.deadline)
            taskText += QStringLiteral(" (due ") + dateTime(*task.deadline) + u')';
        taskText += u'\n';
    }
    const QDateTime local = now.toQDateTime(calendar.timeZone);
    const QString weekday = locale.toString(local.date(), QStringLiteral("dddd"));
    // One call fills all four markers in a single pass, so a title containing %4 stays as written;
    // chained calls would put the task list there.
    return promptTemplate().arg(weekday, dateTime(now), eventText, taskText);
}

QCoro::Task<DaySummary> GPTManager::requestDaySummary(QString prompt) const
{
    // Keeps the services alive in the coroutine's frame: after this line nothing goes through the
    // manager, which may be gone when a wait ends.
    const std::shared_ptr<const Services> services = m_services;
    const KeychainHelper keychain(services->keychain);
    const QString key = co_await keychain.getApiKey(AssistantSettings::keyItem());
    // A key of nothing but spaces counts as missing, and the request ends before the settings are
    // read.
    if (key.trimmed().isEmpty())
        throw KeychainHelper::KeychainError::noApiKey();
    const AssistantSettings settings = services->settings();
    // Checked before the client is made, so the key is not sent to an address that isSafe refuses.
    if (!settings.isSafe())
        throw ChatCompletionError(ChatCompletionError::Kind::unsafeEndpoint, 0, QString());

    const ChatCompletionClient client(settings.completionsURL(), key, services->timeout);
    const std::optional<QString> content = co_await client.complete(settings.model, std::move(prompt));
    if (!content)
        throw GPTManagerError(GPTManagerError::noResult);

    QJsonParseError parseError;
    const QJsonDocument document = Json::parseDocument(content->toUtf8(), &parseError);
    DaySummary summary;
    try {
        // Thrown inside the try so that broken JSON and JSON of the wrong shape end alike: logged,
        // then reported as jsonParsing. A reply without any text was already told apart above as
        // noResult.
        if (parseError.error != QJsonParseError::NoError)
            throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                                QStringLiteral("The given data was not valid JSON: %1.").arg(parseError.errorString()));
        summary = DaySummary::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
    } catch (const DecodingError& error) {
        // The description names keys and types, never the reply's texts.
        printLine(error.description());
        throw GPTManagerError(GPTManagerError::jsonParsing);
    }
    // Set here whatever the decoded reply held, so a new summary starts out unseen.
    summary.seen = false;
    co_return summary;
}

QCoro::Task<> GPTManager::generateDaySummary() const
{
    const std::shared_ptr<const Services> services = m_services;
    // The copy shares the same services and keeps the member calls below valid if the original
    // manager goes away during a wait.
    const GPTManager self = *this;
    QList<Event> events;
    QList<TaskDo> tasks;
    // A failed day does not stop the others. If its events cannot be read, its tasks are skipped
    // as well; if only its tasks fail, its events stay in.
    for (const Date day : self.summaryDays()) {
        try {
            events += co_await services->fetchEvents(day);
        } catch (const std::exception& error) {
            printLine(errorText(error));
            continue;
        }
        try {
            tasks += co_await services->fetchTasks(day);
        } catch (const std::exception& error) {
            printLine(errorText(error));
        }
    }
    QList<TaskDo> open;
    for (const TaskDo& task : std::as_const(tasks))
        if (task.projectID != QStringLiteral("completed") && task.projectID != QStringLiteral("deleted"))
            open.append(task);
    const QString prompt = self.makeDaySummaryPrompt(events, open);
    // From here on nothing is caught: a failed request or save reaches the caller and leaves the
    // shared summary as it was.
    const DaySummary summary = co_await self.requestDaySummary(prompt);
    co_await services->firestoreClient->userClient->saveDaySummary(summary);
    SharedKey::daySummary().set(summary);
}

GPTManagerProvider::Value GPTManagerProvider::liveValue()
{
    // Dependencies are looked up at the first call only, while the assistant's settings are still
    // read again for each request.
    static const Value manager = std::make_shared<GPTManager>(GPTManager::Services::current());
    return manager;
}

GPTManagerProvider::Value GPTManagerProvider::testValue()
{
    return std::make_shared<GPTManager>(GPTManager::Services::current());
}
