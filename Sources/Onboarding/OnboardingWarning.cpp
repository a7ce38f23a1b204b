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
        appendLine(lines, nextDescription.isEmpty() ? next.title.toString()
                                                    : next.title.toString() + QStringLiteral(": ") + nextDescription);
    }
    Warning merged;
    merged.title = shown->title;
    // Already translated: the joined text is its own key, with no placeholders.
    if (!lines.isEmpty())
        merged.description = LocalizedText(QStringLiteral("%1"), {lines.join(u'\n')});
    merged.type = severity(next.type) > severity(shown->type) ? next.type : shown->type;
    return merged;
}

void showOnboardingWarning(const LocalizedText& title, const std::optional<LocalizedText>& description,
                           WarningType type, std::shared_ptr<arch::Clock> clock)
{
    const Warning merged = mergedWarning(SharedKey::warning().value(), Warning{description, title, type});
    showWarning(merged.title, merged.description, merged.type, std::move(clock));
}
