/*
 * Draws the grouped calendar list as headings and rows with a check square each, and sends a
 * toggle when a square is clicked. The click changes only the store; its observer then calls
 * render(), which throws the old rows away and builds new ones from
 * CalendarSelectionFeature::groups(). Since no row outlives a change, the squares are found by
 * object name, which holds the calendar's id, and the keyboard focus is carried over by that id.
 */
#include "Planner/CalendarSelection/CalendarSelectionView.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The 14-point square in the calendar's colour, checked while it is shown.
class CheckSquare : public QAbstractButton {
public:
    CheckSquare(QColor color, bool visible, QWidget* parent) : QAbstractButton(parent), m_color(color)
    {
        setCheckable(true);
        setChecked(visible);
        setFixedSize(14, 16);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            p.setOpacity(0.8);
        // The widget is 16 high and the box 14, so the box starts at 2 and ends flush with the
        // bottom edge.
        const QRectF box(0, 2, 14, 14);
        QPainterPath shape;
        shape.addRoundedRect(box, 4, 4);
        p.fillPath(shape, m_color);
        if (isChecked()) {
            p.setPen(QColor(0, 0, 0, 89));
            // A translucent black mark half a point lower goes first as a shadow; the white one
            // painted over it stays legible on pale calendar colours.
            SymbolIcons::paint(p, QRectF(box.center() - QPointF(4, 4) + QPointF(0, 0.5), QSizeF(8, 8)),
                               QStringLiteral("checkmark"), QColor(0, 0, 0, 89), 10);
            SymbolIcons::paint(p, QRectF(box.center() - QPointF(4, 4), QSizeF(8, 8)), QStringLiteral("checkmark"),
                               Qt::white, 10);
        }
        p.setPen(QPen(m_color, 1));
        p.setBrush(Qt::NoBrush);
        // Drawn in the same colour as the fill and inset by 0.75, so the one-point line stays
        // inside the box and is not cut off at the widget's edge.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }

private:
    QColor m_color;
};

} // namespace

CalendarSelectionView::CalendarSelectionView(arch::Store<CalendarSelectionFeature> store, QWidget* parent)
    : QScrollArea(parent), m_store(std::move(store))
{
    setAccessibleName(tr("Calendars"));
    setFixedWidth(200);
    setMaximumHeight(480);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(8);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    m_store.observe(this, [](const CalendarSelectionFeature::State& s) { return s.allCalendars.value(); },
                    [this](const auto&) { render(); });
    render();
}

void CalendarSelectionView::render()
{
    const auto groups = CalendarSelectionFeature::groups(m_store->allCalendars.value());
    // The count lets the first call through even when there are no calendars and groups equals the
    // empty m_shown. That call adds the stretch, so later ones with the same groups stop here.
    if (groups == m_shown && m_rows->count() > 0)
        return;
    m_shown = groups;
    // The calendar whose box has the keyboard (just toggled) gets it back on its new box; the
    // list holds it while the rows are made anew.
    QString focusedCalendar;
    if (QWidget* focus = QApplication::focusWidget(); focus && m_content->isAncestorOf(focus)) {
        focusedCalendar = focus->objectName();
        m_content->setFocus(Qt::OtherFocusReason);
    }
    // takeAt() hands the item over to the caller, so each one is deleted here. Deleting a layout
    // does not delete the widgets it arranges, which is why a row is emptied first. Headings are
    // reached through item->widget(), which is null for a row or the stretch, and deleting null
    // does nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    for (const auto& group : groups) {
        auto* heading = new QLabel(group.heading.isEmpty() ? tr("Apple Calendar") : group.heading, m_content);
        // The heading may be an account's address and the row titles are calendar data; plain text
        // keeps QLabel from reading markup into them.
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(customFont(TextStyle::Subheadline, QFont::Medium));
        // Grey that reads on the list's dark surface, as its white titles do.
        Theme::colorText(heading, [] { return Theme::readableOn(Theme::customGray(), true); });
        heading->setContentsMargins(0, 8, 0, 0);
        heading->setObjectName(QStringLiteral("calendarHeading"));
        m_rows->addWidget(heading);
        for (const UserCalendar& calendar : group.calendars) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* square = new CheckSquare(Theme::colorFromHex(calendar.color), calendar.isVisible, m_content);
            square->setObjectName(calendar.id);
            square->setAccessibleName(calendar.title);
            square->setAccessibleDescription(calendar.isVisible ? tr("Shown") : tr("Hidden"));
            // Copied for the handler, which runs long after the loop's calendar reference and the
            // local groups are gone.
            const QString id = calendar.id;
            connect(square, &QAbstractButton::clicked, this, [this, id] {
                m_store.send(CalendarSelectionFeature::ToggleCalendarVisibility{id});
            });
            auto* title = new QLabel(calendar.title, m_content);
            title->setTextFormat(Qt::PlainText);
            title->setStyleSheet(QStringLiteral("color: white;"));
            row->addWidget(square, 0, Qt::AlignVCenter);
            row->addWidget(title, 1);
            m_rows->addLayout(row);
        }
    }
    // Takes up the spare height, so a short list keeps its rows together at the top.
    m_rows->addStretch(1);
    m_content->adjustSize();
    updateGeometry();
    if (QAbstractButton* again = focusedCalendar.isEmpty() ? nullptr : square(focusedCalendar)) {
        // A child added to a parent already on screen stays hidden until it is shown, and a hidden
        // widget cannot take the focus at once, so the square is shown ahead of the layout's own
        // pass.
        if (m_content->isVisible())
            again->show();
        again->setFocus(Qt::OtherFocusReason);
    }
}

QStringList CalendarSelectionView::headings() const
{
    QStringList out;
    for (QLabel* label : m_content->findChildren<QLabel*>(QStringLiteral("calendarHeading")))
        out << label->text();
    return out;
}

QAbstractButton* CalendarSelectionView::square(const QString& id) const
{
    // Gives null when no square carries the id, as after its calendar has left the list; render()
    // relies on that to skip the focus step.
    return m_content->findChild<QAbstractButton*>(id);
}

QSize CalendarSelectionView::sizeHint() const
{
    return QSize(200, std::min(480, m_content->sizeHint().height()));
}
