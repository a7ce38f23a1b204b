#pragma once

#include "Arch/Store.h"
#include "Planner/CalendarSelection/CalendarSelectionFeature.h"

#include <QScrollArea>

class QAbstractButton;
class QVBoxLayout;

// The panel of calendars grouped by where they come from ("Apple Calendar",
// then each Google account's e-mail), each with a square in its colour that
// carries a check mark while the calendar is shown; the square flips it.
// 200 points wide, at most 480 high, scrolling beyond.
class CalendarSelectionView : public QScrollArea {
    Q_OBJECT
public:
    explicit CalendarSelectionView(arch::Store<CalendarSelectionFeature> store, QWidget* parent = nullptr);

    QStringList headings() const;
    // The check square of a calendar, by id.
    QAbstractButton* square(const QString& id) const;

    QSize sizeHint() const override;

private:
    void render();

    arch::Store<CalendarSelectionFeature> m_store;
    QWidget* m_content;
    QVBoxLayout* m_rows;
    QList<CalendarSelectionFeature::Group> m_shown;
};
