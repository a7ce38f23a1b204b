/*
 * Shows the deletion scopes of a recurring event as selectable rows and reports the choice through
 * a callback. The view creates two rows according to the event source, and a click on one goes
 * back to the view, which updates the selection of every row before it calls the callback. A row
 * mirrors its selected flag into the button's checked state and runs two tweens, one scaling the
 * whole label and one only the symbol. Measuring and painting share the same text height helper,
 * so the two must keep the same insets and fonts.
 */
#include "Components/Alert/RecurringEventDeletionView.h"

#include "Components/Base/Paint.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Animation/Tween.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

// thisEvent leaves the switch and shares the final return, so a value outside the enum also reads
// as the narrowest scope. There is no default label, which lets a compiler warn when an enumerator
// is added.
QString title(RecurringDeletionOption option)
{
    switch (option) {
    case RecurringDeletionOption::thisAndFollowing:
        return QCoreApplication::translate("RecurringDeletionOption", "This and following events");
    case RecurringDeletionOption::allEvents: return QCoreApplication::translate("RecurringDeletionOption", "All events");
    case RecurringDeletionOption::thisEvent: break;
    }
    return QCoreApplication::translate("RecurringDeletionOption", "This event");
}

// The same text is painted in the row, measured for its height and given to screen readers, so a
// longer translation can make the row one line taller.
QString description(RecurringDeletionOption option)
{
    switch (option) {
    case RecurringDeletionOption::thisAndFollowing:
        return QCoreApplication::translate("RecurringDeletionOption", "Delete this and future occurrences");
    case RecurringDeletionOption::allEvents:
        return QCoreApplication::translate("RecurringDeletionOption", "Delete the entire recurring series");
    case RecurringDeletionOption::thisEvent: break;
    }
    return QCoreApplication::translate("RecurringDeletionOption", "Only delete this occurrence");
}

QString symbolName(RecurringDeletionOption option)
{
    switch (option) {
    case RecurringDeletionOption::thisAndFollowing: return QStringLiteral("calendar.badge.clock");
    case RecurringDeletionOption::allEvents: return QStringLiteral("calendar.badge.exclamationmark");
    case RecurringDeletionOption::thisEvent: break;
    }
    return QStringLiteral("calendar");
}

RecurringOptionRow::RecurringOptionRow(RecurringDeletionOption option, bool isSelected, QWidget* parent)
    : ResizableButton(parent)
    , m_option(option)
    , m_selected(isSelected)
    , m_iconScale(new Tween(this, 1.0, 200))
    , m_pressScale(new Tween(this, 1.0, 200))
    , m_popReturn(new QTimer(this))
{
    // The row takes the width of its column, while its height depends on that width through
    // heightForWidth.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A screen reader hears each choice by what it deletes, and which one is chosen.
    setAccessibleName(title(option));
    setAccessibleDescription(description(option));
    // A checkable button flips its own checked state on a click before it emits clicked. A second
    // click on the chosen row would leave it unchecked, which the view's click handler undoes
    // through setSelected.
    setCheckable(true);
    setChecked(isSelected);
    m_popReturn->setSingleShot(true);
    m_popReturn->setInterval(100);
    // Second half of the pop: 100 ms after setSelected starts the timer, the symbol springs back
    // to its normal size.
    connect(m_popReturn, &QTimer::timeout, this, [this] { animateIcon(1.0, 300, 0.6); });
    // Pressed, the label shrinks and the symbol grows, each on a spring of
    // response 0.2 s and damping 0.8.
    m_pressScale->animation()->setEasingCurve(Tween::springCurve(0.8));
    connect(this, &QAbstractButton::pressed, this, [this] {
        m_pressScale->setTarget(0.98);
        animateIcon(1.1, 200, 0.8);
    });
    // A button emits released before clicked. When the click selects the row, the pop started in
    // setSelected therefore takes over from this return to 1.0.
    connect(this, &QAbstractButton::released, this, [this] {
        m_pressScale->setTarget(1.0);
        animateIcon(1.0, 200, 0.8);
    });
}

void RecurringOptionRow::animateIcon(double target, int responseMs, double damping)
{
    // A pending pop return is cancelled first; otherwise a press shortly after a selection would
    // see its symbol pulled back to 1.0 while the button is still down.
    m_popReturn->stop();
    QVariantAnimation* animation = m_iconScale->animation();
    animation->setDuration(responseMs);
    animation->setEasingCurve(Tween::springCurve(damping));
    // A new spring starts from the scale shown, even towards the same target.
    m_iconScale->jumpTo(m_iconScale->value());
    m_iconScale->setTarget(target);
}

double RecurringOptionRow::iconScale() const { return m_iconScale->value(); }
double RecurringOptionRow::iconScaleTarget() const { return m_iconScale->target(); }
double RecurringOptionRow::pressScale() const { return m_pressScale->value(); }
QVariantAnimation* RecurringOptionRow::iconAnimation() const { return m_iconScale->animation(); }
QVariantAnimation* RecurringOptionRow::pressAnimation() const { return m_pressScale->animation(); }

// Only a change from unselected to selected pops the symbol. Calling this again with the same
// value still realigns the checked state and repaints.
void RecurringOptionRow::setSelected(bool selected)
{
    // Worked out before m_selected is overwritten, since it needs the old value.
    const bool becameSelected = selected && !m_selected;
    m_selected = selected;
    setChecked(selected);
    if (becameSelected) {
        // The symbol pops once when its row becomes selected: a spring of
        // response 0.3 s and damping 0.6 to 1.1, and after 0.1 s the same back.
        animateIcon(1.1, 300, 0.6);
        // Started after animateIcon, because animateIcon stops this timer.
        m_popReturn->start();
    }
    update();
}

namespace {
// Mark, gap, symbol, gap: where the texts start inside the padding.
constexpr double kTextInset = 20 + 12 + 20 + 12;
}

// Counts the lines the description needs, up to two, with the font and wrapping that paintLabel
// uses. An empty description still counts as one line, so the height never drops below title plus
// one line.
int RecurringOptionRow::descriptionLines(double textWidth) const
{
    QTextLayout layout(description(m_option), customFont(TextStyle::Footnote));
    layout.beginLayout();
    int lines = 0;
    while (lines < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A very narrow row gives a zero or negative text width, so the line gets at least 1.
        line.setLineWidth(std::max(1.0, textWidth));
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

double RecurringOptionRow::textBlockHeight(double width) const
{
    // 24 is the padding of 12 on both sides and kTextInset is 64, so a row 300 wide leaves 300 -
    // 24 - 64 = 212 for the texts, the same width paintLabel arrives at.
    const double textWidth = width - 24 - kTextInset;
    return Paint::lineHeight(customFont(TextStyle::Callout, QFont::Medium)) + 2
        + descriptionLines(textWidth) * Paint::lineHeight(customFont(TextStyle::Footnote));
}

int RecurringOptionRow::heightForWidth(int width) const
{
    // The content is at least as tall as the 20-pixel mark, plus 10 of padding above and below. A
    // text block of 35.2 gives 55.2, rounded up to 56 so that the last line is not clipped.
    return int(std::ceil(std::max(20.0, textBlockHeight(width)) + 20));
}

QSize RecurringOptionRow::sizeHint() const
{
    // 300 is only a nominal width; a layout that honours height-for-width asks again with the real
    // one.
    return QSize(300, heightForWidth(300));
}

void RecurringOptionRow::paintLabel(QPainter& p, const QRectF& rect)
{
    p.save();
    const QPointF c = rect.center();
    const double scale = m_pressScale->value();
    // Moving the origin to the centre and back makes the label shrink towards its middle instead
    // of its top left corner.
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    // The one-pixel outline is centred on its path, so half a pixel of inset keeps it inside the
    // rectangle.
    const QRectF frame = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_selected ? QPen(Theme::withOpacity(Theme::customAccent(), 0.3), 1) : Qt::NoPen);
    p.setBrush(m_selected ? Theme::withOpacity(Theme::customAccent(), 0.08) : QColor(Qt::transparent));
    p.drawRoundedRect(frame, 10, 10);

    const QRectF inner = rect.adjusted(12, 10, -12, -10);
    double x = inner.left();
    const QRectF mark(x, inner.center().y() - 10, 20, 20);
    p.setPen(QPen(m_selected ? Theme::customAccent() : Theme::customBorder(), 2));
    p.setBrush(Qt::NoBrush);
    // Inset by half of the two-pixel pen, so the circle's outer edge fits the 20-pixel box.
    p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::customAccent());
        p.drawEllipse(QRectF(mark.center().x() - 6, mark.center().y() - 6, 12, 12));
    }
    x += 20 + 12;
    // 19.2 at rest and 21.12 at the peak scale of 1.1. The symbol is centred in a fixed 20-wide
    // slot, so its growth does not move the texts.
    const double icon = 16 * 1.2 * m_iconScale->value();
    SymbolIcons::paint(p, QRectF(x + 10 - icon / 2, inner.center().y() - icon / 2, icon, icon), symbolName(m_option),
                       m_selected ? Theme::customAccent() : Theme::customGray(), icon);
    x += 20 + 12;

    const QFont t = customFont(TextStyle::Callout, QFont::Medium);
    const QFont d = customFont(TextStyle::Footnote);
    // The block as tall as the lines it shows, centred on the row.
    const double blockH = textBlockHeight(rect.width());
    const double top = inner.center().y() - blockH / 2;
    const QColor titleColor = m_selected ? palette().color(QPalette::WindowText)
                                         : palette().color(QPalette::PlaceholderText);
    Paint::text(p, QRectF(x, top, inner.right() - x, Paint::lineHeight(t)), title(m_option), t, titleColor);
    // The description wraps to at most two lines; the rest is cut.
    p.setFont(d);
    p.setPen(Theme::customGray());
    QTextLayout layout(description(m_option), d);
    layout.beginLayout();
    double y = top + Paint::lineHeight(t) + 2;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(inner.right() - x);
        // The line stays at the layout's origin because draw adds the offset (x, y); setting y
        // here as well would count it twice.
        line.setPosition(QPointF(0, 0));
        line.draw(&p, QPointF(x, y));
        y += line.height();
    }
    layout.endLayout();
    p.restore();
}

// The rows are children of this widget, so m_rows only refers to them. The callback may be empty
// and is checked before each call.
RecurringEventDeletionView::RecurringEventDeletionView(RecurringEventSource eventSource,
                                                       RecurringDeletionOption selectedOption,
                                                       std::function<void(RecurringDeletionOption)> onSelectionChanged,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_selected(selectedOption)
    , m_onSelectionChanged(std::move(onSelectionChanged))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(16);
    auto* heading = new QLabel(tr("Choose a deletion scope"), this);
    heading->setTextFormat(Qt::PlainText);
    applyCustomFont(heading, TextStyle::Body, QFont::Medium);
    Theme::colorText(heading, &Theme::customGray);
    column->addWidget(heading);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    // The second scope depends on the source: appleCalendar gets this and following, any other
    // source gets all events. A row starts out chosen only if selectedOption is one of the two
    // offered.
    const QList<RecurringDeletionOption> options = eventSource == RecurringEventSource::appleCalendar
        ? QList<RecurringDeletionOption>{RecurringDeletionOption::thisEvent, RecurringDeletionOption::thisAndFollowing}
        : QList<RecurringDeletionOption>{RecurringDeletionOption::thisEvent, RecurringDeletionOption::allEvents};
    for (RecurringDeletionOption option : options) {
        auto* row = new RecurringOptionRow(option, option == m_selected, this);
        m_rows << row;
        rows->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [this, option] {
            // The selection and the rows are updated before the callback runs, so code called from
            // it already reads the new choice from selectedOption(). Clicking the chosen row again
            // reports it again.
            m_selected = option;
            for (RecurringOptionRow* r : std::as_const(m_rows))
                r->setSelected(r->option() == option);
            if (m_onSelectionChanged)
                m_onSelectionChanged(option);
        });
    }
    column->addLayout(rows);
}

// Reports the initial selection on the first show, so the owner learns of it without a click.
// Later shows report nothing.
void RecurringEventDeletionView::showEvent(QShowEvent*)
{
    if (m_reported)
        return;
    // Set before the call, so a show event caused by the callback cannot report a second time.
    m_reported = true;
    if (m_onSelectionChanged)
        m_onSelectionChanged(m_selected);
}
