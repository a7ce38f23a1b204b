/*
 * Shows the pet breathing by drawing its layers into a cached pixmap and stretching that pixmap at
 * each animation step. setPet only stores the new values and asks for a repaint; during the paint,
 * still() compares the current layers with those the pixmap holds. The animation runs from the
 * show event to the hide event, and its value takes effect only in paintEvent.
 */
#include "Pet/PetView.h"

#include "Pet/PetPaint.h"
#include "Style/Assets/Assets.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

PetView::PetView(QString currentPet, std::optional<QString> currentHat, std::optional<QString> currentCollar,
                 QWidget* parent)
    : QWidget(parent), m_breath(new QVariantAnimation(this))
{
    m_breath->setStartValue(0.0);
    m_breath->setEndValue(1.0);
    m_breath->setDuration(2600);
    m_breath->setLoopCount(-1);
    connect(m_breath, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPet(std::move(currentPet), std::move(currentHat), std::move(currentCollar));
}

void PetView::setPet(QString currentPet, std::optional<QString> currentHat, std::optional<QString> currentCollar)
{
    m_pet = std::move(currentPet);
    m_hat = std::move(currentHat);
    m_collar = std::move(currentCollar);
    const QString kind = m_pet == QStringLiteral("cat") ? QStringLiteral("cat") : QStringLiteral("dog");
    setAccessibleName(tr("Your %1").arg(kind));
    update();
}

QStringList PetView::layers() const
{
    QStringList out;
    // Has to match the choice in setPet, so that picture and accessible name agree. A stored "fox"
    // gets the dog's picture, yet its items are looked up under "fox".
    const QString kind = m_pet == QStringLiteral("cat") ? QStringLiteral("cat") : QStringLiteral("dog");
    out << kind + QStringLiteral("-still-facing-left");
    // Items are named for the pet as stored: a pet without pictures wears nothing.
    for (const std::optional<QString>& item : {m_hat, m_collar})
        if (item)
            if (const QString name = PetPaint::layerName(m_pet, *item); !name.isEmpty())
                out << name;
    return out;
}

QRectF PetView::frame() const
{
    // A 60 by 60 view gives a side of 40 at (10, 10). Below 56 points the side stays at 36, so the
    // margin shrinks and in the end the square passes the edges.
    const double side = std::max(36.0, std::min(width(), height()) - 20.0);
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

const QPixmap& PetView::still() const
{
    // Every frame of the breathing draws the same layers, only stretched: they are drawn once.
    const qreal ratio = devicePixelRatioF();
    const QStringList shown = layers();
    if (m_still.isNull() || m_still.deviceIndependentSize().toSize() != size() || m_still.devicePixelRatio() != ratio
        || m_stillLayers != shown) {
        m_still = QPixmap(QSize(qCeil(width() * ratio), qCeil(height() * ratio)));
        // Set before painting, so the painter works in the view's own points while it fills device
        // pixels.
        m_still.setDevicePixelRatio(ratio);
        m_still.fill(Qt::transparent);
        QPainter painter(&m_still);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square = frame();
        for (const QString& layer : shown)
            Assets::render(painter, layer, square);
        m_stillLayers = shown;
    }
    return m_still;
}

void PetView::paintEvent(QPaintEvent*)
{
    // An empty view would give a null pixmap, on which no painter can start.
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = frame();

    // Breathing: a slight stretch upwards from the feet, every layer alike.
    const double phase = m_breath->state() == QAbstractAnimation::Running ? m_breath->currentValue().toDouble() : 0.0;
    // Turns the even phase into a smooth rise and fall: 0 at phase 0, 1 at 0.5 and 0 again at 1,
    // so the loop starts over without a jump.
    const double breath = (1.0 - std::cos(2.0 * M_PI * phase)) / 2.0;
    const QPointF feet(square.center().x(), square.top() + square.height() * 0.93);
    // Moves the origin to the feet, scales and moves back, so that point stays put. At full breath
    // the picture is 1.2 % narrower and 3 % taller.
    painter.translate(feet);
    painter.scale(1.0 - 0.012 * breath, 1.0 + 0.03 * breath);
    painter.translate(-feet);
    painter.drawPixmap(QPointF(0, 0), still());
}

void PetView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_breath->start();
}

void PetView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_breath->stop();
}
