/*
 * Places ticks and labels from the handle rectangle the style reports, not by dividing the width,
 * so they stay in line with the handle at each stop. The inner slider runs over whole stops from 0
 * to the tick count minus one, and the outer widget maps those stops to doubles between its
 * bounds. A move of the slider reaches the callback through valueChanged, while setValue() blocks
 * that signal.
 */
#include "Components/Controls/TickedSlider.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

namespace {
constexpr int kTickLength = 4;
constexpr int kTickGap = 2;
} // namespace

TickSlider::TickSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // The ticks are drawn here, in a colour of the theme: the style's own
    // follow a palette that the dark scheme does not change.
    setTickPosition(QSlider::NoTicks);
}

// Asks the style where the handle would be at `value` by overriding position and value in a copy
// of the style option, so the slider neither moves nor signals. The answer depends on the current
// width: set the geometry before calling this.
double TickSlider::stopX(int value) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = value;
    option.sliderValue = value;
    // Converted to QRectF first because QRect::center() works in whole pixels: a handle at 0 that
    // is 15 wide has its centre at 7.5, not 7.
    return QRectF(style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)).center().x();
}

double TickSlider::handleWidth() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).width();
}

QColor TickSlider::tickColor()
{
    return Theme::customGray();
}

// Adds 2 + 4 = 6 to the style's height, since the style was told there are no ticks and reserves
// no room for them.
QSize TickSlider::sizeHint() const
{
    return QSlider::sizeHint() + QSize(0, kTickGap + kTickLength);
}

QSize TickSlider::minimumSizeHint() const
{
    return QSlider::minimumSizeHint() + QSize(0, kTickGap + kTickLength);
}

void TickSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tickColor(), 1));
    const double bottom = height() - 0.5;
    for (int v = minimum(); v <= maximum(); ++v) {
        // A line one unit wide is sharp when centred on a half pixel: a stop at 41.3 is drawn at
        // 41.5 and fills the column from 41 to 42.
        const double x = std::round(stopX(v)) + 0.5;
        p.drawLine(QPointF(x, bottom - kTickLength), QPointF(x, bottom));
    }
}

// At least two stops are kept, as step() divides by the count minus one. Labels beyond the last
// stop are dropped, and stops without a label keep just their tick.
TickedSlider::TickedSlider(double value, double lower, double upper, int numberOfTickMarks,
                           const QStringList& tickLabels, std::function<void(double)> onValueChanged, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_ticks(std::max(2, numberOfTickMarks))
    , m_slider(new TickSlider(this))
{
    m_slider->setRange(0, m_ticks - 1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    for (int i = 0; i < m_ticks && i < tickLabels.size(); ++i) {
        auto* label = new QLabel(tickLabels.at(i), this);
        label->setTextFormat(Qt::PlainText);
        applyCustomFont(label, TextStyle::Caption2);
        m_labels << label;
    }
    // Set before the callback is connected, so building the widget reports nothing to the owner.
    setValue(value);
    connect(m_slider, &QSlider::valueChanged, this, [this, onValueChanged = std::move(onValueChanged)](int) {
        if (onValueChanged)
            onValueChanged(this->value());
    });
    connect(&FontManager::shared(), &FontManager::changed, this, [this] {
        // Both calls are needed: the parent layout learns of the new size hint, and the parts are
        // placed again even when the widget's own size stays the same and no resize event comes.
        updateGeometry();
        layoutParts();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double TickedSlider::value() const
{
    return m_lower + m_slider->value() * step();
}

// Snaps to the nearest stop: with bounds 0 and 1 and five ticks the step is 0.25, so 0.6 becomes
// lround(2.4) = 2 and value() then returns 0.5. The slider limits a stop outside its range to the
// nearest end.
void TickedSlider::setValue(double value)
{
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround((value - m_lower) / step())));
}

int TickedSlider::labelHeight() const
{
    int h = 0;
    for (QLabel* label : m_labels)
        h = std::max(h, label->sizeHint().height());
    return h;
}

QSize TickedSlider::sizeHint() const
{
    int labels = 0;
    for (QLabel* label : m_labels)
        labels += label->sizeHint().width() + 8;
    return QSize(std::max(200, labels), m_slider->sizeHint().height() + labelHeight());
}

void TickedSlider::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void TickedSlider::layoutParts()
{
    // The slider is inset so that the first and last labels, centred on
    // their stops, start at the leading edge and end at the trailing edge;
    // every label stands centred under its tick.
    const double first = m_labels.isEmpty() ? 0 : m_labels.first()->sizeHint().width();
    const double last = m_labels.isEmpty() ? 0 : m_labels.last()->sizeHint().width();
    const int sliderH = m_slider->sizeHint().height();
    // Full width first: the two end distances below are measured by stopX() against this geometry.
    m_slider->setGeometry(0, 0, width(), sliderH);
    // Where the end stops lie inside the slider (the handle's half width).
    const double leadIn = m_slider->stopX(m_slider->minimum());
    const double leadOut = width() - m_slider->stopX(m_slider->maximum());
    // With a first label 30 wide and a lead-in of 8 the inset is 15 - 8 = 7, which puts the first
    // stop at 7 + 8 = 15, the label's centre. A label narrower than the handle needs no inset,
    // hence the floor of 0.
    const int left = int(std::max(0.0, std::round(first / 2 - leadIn)));
    const int right = int(std::max(0.0, std::round(last / 2 - leadOut)));
    m_slider->setGeometry(left, 0, std::max(1, width() - left - right), sliderH);
    for (int i = 0; i < m_labels.size(); ++i) {
        QLabel* label = m_labels.at(i);
        const QSize size = label->sizeHint();
        const double centre = m_slider->x() + m_slider->stopX(i);
        // The upper bound is held at 0 or more because std::clamp needs its bounds in order; a
        // label wider than the widget starts at 0.
        int x = std::clamp(int(std::round(centre - size.width() / 2.0)), 0, std::max(0, width() - size.width()));
        if (i == 0)
            x = 0; // within the rounding of the inset
        else if (i + 1 == m_ticks)
            x = width() - size.width();
        label->setGeometry(x, sliderH, size.width(), size.height());
    }
}
