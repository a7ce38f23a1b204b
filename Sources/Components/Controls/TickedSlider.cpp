#include "Components/Controls/TickedSlider.h"

#include "Style/Fonts/FontManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

TickedSlider::TickedSlider(double value, double lower, double upper, int numberOfTickMarks,
                           const QStringList& tickLabels, std::function<void(double)> onValueChanged, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_ticks(std::max(2, numberOfTickMarks))
    , m_slider(new QSlider(Qt::Horizontal, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_slider->setRange(0, m_ticks - 1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setContentsMargins(16, 0, 16, 0);
    sliderRow->addWidget(m_slider);
    column->addLayout(sliderRow);
    auto* labels = new QHBoxLayout;
    labels->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_ticks && i < tickLabels.size(); ++i) {
        auto* label = new QLabel(tickLabels.at(i), this);
        label->setTextFormat(Qt::PlainText);
        applyCustomFont(label, TextStyle::Caption2);
        m_labels << label;
        labels->addWidget(label);
        if (i + 1 < m_ticks)
            labels->addStretch(1);
    }
    column->addLayout(labels);
    setValue(value);
    connect(m_slider, &QSlider::valueChanged, this, [this, onValueChanged = std::move(onValueChanged)](int) {
        if (onValueChanged)
            onValueChanged(this->value());
    });
}

double TickedSlider::value() const
{
    return m_lower + m_slider->value() * step();
}

void TickedSlider::setValue(double value)
{
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround((value - m_lower) / step())));
}
