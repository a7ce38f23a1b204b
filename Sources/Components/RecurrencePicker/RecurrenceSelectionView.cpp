/*
 * Shows the repetitions as a scrolling column of buttons, built once from the store's state in the
 * constructor. A click sends its key to the store, and the changed selectedInterval comes back
 * through onChange to markSelection, which restyles the existing buttons. The titles, subtitles
 * and set of rows stay as they were at construction.
 */
#include "Components/RecurrencePicker/RecurrenceSelectionView.h"

#include "Components/Base/OverlayScroll.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Buttons/PickerButton.h"
#include "Style/Theme/Theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

RecurrenceSelectionView::RecurrenceSelectionView(arch::Store<RecurrenceSelectionFeature> store, QWidget* parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_scroll(new QScrollArea(this))
{
    setAccessibleName(tr("Repeat"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    const RecurrenceSelectionFeature::State& state = m_store.state();
    for (const QString& interval : RecurrenceSelectionFeature::rowIntervals(state)) {
        const std::optional<QString> subtitle = RecurrenceSelectionFeature::subtitle(interval, state.startDate, calendar);
        // The click handler keeps its own copies of the store and the key, so it needs neither
        // this view's members nor the loop variable when it runs.
        auto store_ = m_store;
        auto* row = new PickerButton(
            VelButtonStyle::primary, std::nullopt, Theme::customGray(), RecurrenceSelectionFeature::title(interval),
            subtitle, std::nullopt, RecurrenceSelectionFeature::isSelected(interval, state.selectedInterval),
            [store_, interval] {
                store_.send(RecurrenceSelectionFeature::IntervalButtonTapped{interval}, arch::Animation::spring(150));
            });
        // row() and markSelection read the key back from the object name, so it must stay exactly
        // the interval key and not become a translated or display text.
        row->setObjectName(interval); // the row's tag
        row->setFocusPolicy(Qt::StrongFocus);
        // Both lines are read out as one name, such as "Every week, On Tuesday".
        row->setAccessibleName(subtitle ? RecurrenceSelectionFeature::title(interval) + QStringLiteral(", ") + *subtitle
                                        : RecurrenceSelectionFeature::title(interval));
        column->addWidget(row);
        m_rows << row;
    }
    // The stretch takes up spare height, so the rows stay together at the top of a tall panel.
    column->addStretch(1);
    // The scroll area becomes the owner of `content`, which is why that was created without a
    // parent. Its layout has to be in place before this call.
    m_scroll->setWidget(content);
    styleOverlayScroll(m_scroll);
    outer->addWidget(m_scroll);
    m_store.onChange(this, [](const RecurrenceSelectionFeature::State& s) { return s.selectedInterval; },
                     [this](const QString&) { markSelection(); });
}

PickerButton* RecurrenceSelectionView::row(const QString& interval) const
{
    for (PickerButton* row : m_rows)
        if (row->objectName() == interval)
            return row;
    return nullptr;
}

void RecurrenceSelectionView::markSelection()
{
    // Every row is set, not just the new choice, so the former one loses its mark.
    const QString selected = m_store.state().selectedInterval;
    for (PickerButton* row : m_rows)
        row->setSelected(RecurrenceSelectionFeature::isSelected(row->objectName(), selected));
}

QSize RecurrenceSelectionView::sizeHint() const
{
    // Starts with the column's top and bottom margins, 8 each; the rows have no spacing, so their
    // heights simply add up. The width gets the same 16 and is at least 240: rows 180 wide give
    // 196, raised to 240, while rows 300 wide give 316. Keep these numbers in step with the
    // constructor's margins.
    int height = 16;
    int width = 0;
    for (PickerButton* row : m_rows) {
        height += row->sizeHint().height();
        width = std::max(width, row->sizeHint().width());
    }
    return QSize(std::max(240, width + 16), height);
}

void RecurrenceSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RoundedBackground{Theme::overlayBackground(), Theme::customBorder(), 0.5, 12, false, false}.paint(
        painter, QRectF(rect()));
}
