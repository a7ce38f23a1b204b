#pragma once

#include "Components/Base/ResizableButton.h"

#include <QWidget>

class QTimer;
class QVariantAnimation;
class Tween;

#include <functional>

enum class RecurringDeletionOption { thisEvent, thisAndFollowing, allEvents };

QString title(RecurringDeletionOption option);
QString description(RecurringDeletionOption option);
QString symbolName(RecurringDeletionOption option);

// Where the event lives (the two cases of the calendar source).
enum class RecurringEventSource { appleCalendar, googleCalendar };

// One scope of the list: choice mark, symbol, title and two-line description.
class RecurringOptionRow : public ResizableButton {
    Q_OBJECT
public:
    RecurringOptionRow(RecurringDeletionOption option, bool isSelected, QWidget* parent = nullptr);
    RecurringDeletionOption option() const { return m_option; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The symbol's scale as drawn now, and the one it is animating to.
    double iconScale() const;
    double iconScaleTarget() const;
    // The whole label's scale as drawn now: 0.98 while pressed, eased.
    double pressScale() const;
    QVariantAnimation* iconAnimation() const;
    QVariantAnimation* pressAnimation() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Height of title and description (one or two lines) at a row width.
    double textBlockHeight(double width) const;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    int descriptionLines(double textWidth) const;
    // A spring of `responseMs` and `damping` to the target, from the value shown.
    void animateIcon(double target, int responseMs, double damping);

    RecurringDeletionOption m_option;
    bool m_selected;
    Tween* m_iconScale;
    Tween* m_pressScale;
    QTimer* m_popReturn;
};

// The deletion-scope chooser placed in the alert of a repeating event.
class RecurringEventDeletionView : public QWidget {
    Q_OBJECT
public:
    RecurringEventDeletionView(RecurringEventSource eventSource, RecurringDeletionOption selectedOption,
                               std::function<void(RecurringDeletionOption)> onSelectionChanged,
                               QWidget* parent = nullptr);
    RecurringDeletionOption selectedOption() const { return m_selected; }
    QList<RecurringOptionRow*> rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    RecurringDeletionOption m_selected;
    std::function<void(RecurringDeletionOption)> m_onSelectionChanged;
    QList<RecurringOptionRow*> m_rows;
    bool m_reported = false;
};
