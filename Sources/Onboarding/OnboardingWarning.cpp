/*
 * Joins onboarding warnings that come from one attempt, so a later one adds to the text on screen
 * instead of wiping it. Showing a warning reads the shared current one, drops it if it belongs to
 * an earlier attempt, merges the rest and passes the result to the banner. Two counters carry the
 * attempt between calls, so a new attempt must be begun before its first warning is raised.
 */
#include "Onboarding/OnboardingWarning.h"

#include "Components/Warning/WarningHelper.h"
#include "Models/SharedKeys.h"

#include <QStringList>

namespace {

int severity(WarningType type)
{
    switch (type) {
    case WarningType::info:
        return 0;
    case WarningType::warning:
        return 1;
    case WarningType::error:
        return 2;
    }
    return 0;
}

void appendLine(QStringList& lines, const QString& line)
{
    if (!line.isEmpty() && !lines.contains(line))
        lines.append(line);
}

// Counted on the GUI thread, where the flow's presses and warnings arrive.
int g_attempt = 0;
// Starts unequal to the attempt counter, so the first warning shown here never merges with one
// already on screen.
int g_shownAttempt = -1;

} // namespace

Warning mergedWarning(const std::optional<Warning>& shown, const Warning& next)
{
    if (!shown || *shown == next)
        return next;
    QStringList lines;
    if (shown->description)
        appendLine(lines, shown->description->toString());
    const bool sameTitle = shown->title.toString() == next.title.toString();
    const QString nextDescription = next.description ? next.description->toString() : QString();
    if (sameTitle) {
        appendLine(lines, nextDescription);
    } else {
        // A differing title would be lost, so it leads its line: "A"/"x" followed by "B"/"y" gives
        // title "A" and lines "x" and "B: y".
        appendLine(lines, nextDescription.isEmpty() ? next.title.toString()
                                                    : next.title.toString() + QStringLiteral(": ") + nextDescription);
    }
    Warning merged;
    merged.title = shown->title;
    // Already translated: the joined text is its own key, with no placeholders.
    if (!lines.isEmpty())
        merged.description = LocalizedText(QStringLiteral("%1"), {lines.join(u'\n')});
    // On equal severity the shown type stays.
    merged.type = severity(next.type) > severity(shown->type) ? next.type : shown->type;
    return merged;
}

void showOnboardingWarning(const LocalizedText& title, const std::optional<LocalizedText>& description,
                           WarningType type, std::shared_ptr<arch::Clock> clock)
{
    std::optional<Warning> shown = SharedKey::warning().value();
    if (g_shownAttempt != g_attempt)
        shown.reset();
    g_shownAttempt = g_attempt;
    const Warning merged = mergedWarning(shown, Warning{description, title, type});
    showWarning(merged.title, merged.description, merged.type, std::move(clock));
}

void beginOnboardingAttempt()
{
    ++g_attempt;
}
