#include "Components/Base/SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() <= minimum(), value() >= maximum()};
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // The handle in the same place and the ends as they were draw what is drawn already.
    if ((change == SliderRangeChange || change == SliderValueChange) && m_painted && !isSliderDown()
        && look() == m_drawn)
        return;
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    m_drawn = look();
    m_painted = true;
    QScrollBar::paintEvent(event);
}
