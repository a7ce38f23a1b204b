/*
 * Lays out Yes, No and Maybe as equally stretched buttons in one row, with thin vertical rules
 * between them. All the work happens in the constructor: the current reply decides which button is
 * drawn as selected, and nothing here changes that later. A click hands the button's reply to the
 * callback and leaves the highlight alone, so showing a new reply takes a new selector.
 */
#include "Components/Editor/ResponseStatusSelector.h"

#include "Components/Editor/EditorButton.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedSize(1, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::customBorder());
    }
};

// The colour is kept as a theme function and called when its button is built.
struct Choice {
    const char* label;
    ResponseStatus reply;
    const char* symbol;
    QColor (*color)();
};

} // namespace

ResponseStatusSelector::ResponseStatusSelector(ResponseStatus selectedStatus,
                                               std::function<void(ResponseStatus)> onStatusChange, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    // Without a reply to show, the widget shrinks to nothing and returns before making buttons, so
    // choices() stays empty.
    if (selectedStatus == ResponseStatus::none) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    const Choice choices[] = {
        {QT_TR_NOOP("Yes"), ResponseStatus::accepted, "checkmark.circle.fill", &Theme::customGreen},
        {QT_TR_NOOP("No"), ResponseStatus::declined, "xmark.circle.fill", &Theme::customRed},
        {QT_TR_NOOP("Maybe"), ResponseStatus::tentative, "questionmark.circle.fill", &Theme::customYellow},
    };
    bool first = true;
    for (const Choice& c : choices) {
        // A rule precedes each choice except the first: three buttons, two rules.
        if (!first)
            row->addWidget(new Rule(this), 0, Qt::AlignVCenter);
        first = false;
        const bool selected = selectedStatus == c.reply;
        const QString label = tr(c.label);
        // Copied because the click handler outlives the local array.
        const ResponseStatus reply = c.reply;
        auto* button = new EditorButton(true, std::nullopt, selected,
                                        selected ? std::optional<QString>(QLatin1String(c.symbol)) : std::nullopt,
                                        c.color(), label, selected ? label : QString(), {},
                                        [onStatusChange, reply] {
                                            if (onStatusChange)
                                                onStatusChange(reply);
                                        },
                                        this);
        m_choices << button;
        row->addWidget(button, 1);
    }
}
