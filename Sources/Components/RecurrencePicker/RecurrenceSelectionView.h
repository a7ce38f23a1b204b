#pragma once

#include "Components/RecurrencePicker/RecurrenceSelectionFeature.h"

#include <QWidget>

class PickerButton;
class QScrollArea;

// The task editor's list of repetitions: one row for each interval but
// "Custom...", the chosen one with its check mark, on a rounded overlay panel.
class RecurrenceSelectionView : public QWidget {
    Q_OBJECT
public:
    explicit RecurrenceSelectionView(arch::Store<RecurrenceSelectionFeature> store, QWidget* parent = nullptr);

    const arch::Store<RecurrenceSelectionFeature>& store() const { return m_store; }
    QList<PickerButton*> rows() const { return m_rows; }
    // The row of a key, or null.
    PickerButton* row(const QString& interval) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void markSelection();

    arch::Store<RecurrenceSelectionFeature> m_store;
    QScrollArea* m_scroll = nullptr;
    QList<PickerButton*> m_rows;
};
