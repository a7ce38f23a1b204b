/*
 * Plays an animation by advancing a frame index on a timer and painting that frame scaled to the
 * widget. The timer starts on show and stops on hide, while the index is kept, so playback resumes
 * where it left off. The loader wraps one such view and replaces it when the theme calls for the
 * other file.
 */
#include "Components/Animation/AnimationView.h"

#include "Style/Animation/LottiePlayer.h"
#include "Style/Theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

AnimationView::AnimationView(const QString& fileName, QWidget* parent)
    : QWidget(parent)
    , m_fileName(fileName)
    , m_player(std::make_unique<LottiePlayer>(fileName))
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The interval is cut to whole milliseconds: 60 frames per second gives 16. The rate check
    // guards the division.
    if (m_player->isValid() && m_player->frameRate() > 0)
        m_timer->setInterval(int(1000.0 / m_player->frameRate()));
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Wraps to the first frame after the last; the minimum of 1 avoids a modulo by zero.
        m_frame = (m_frame + 1) % std::max<size_t>(1, m_player->frameCount());
        update();
    });
}

// Defined here because the header only declares LottiePlayer, and unique_ptr needs the complete
// type to delete it.
AnimationView::~AnimationView() = default;

bool AnimationView::hasAnimation() const
{
    return m_player->isValid();
}

bool AnimationView::isPlaying() const
{
    return m_timer->isActive();
}

void AnimationView::showEvent(QShowEvent*)
{
    // A single frame has nothing to advance, so no timer runs for it.
    if (m_player->isValid() && m_player->frameCount() > 1)
        m_timer->start();
}

void AnimationView::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void AnimationView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_player->isValid()) {
        // A still, neutral frame in place of the missing animation.
        const double side = std::min(width(), height()) * 0.5;
        p.setPen(QPen(Theme::withOpacity(Theme::customGray(), 0.5), std::max(1.0, side / 10)));
        p.drawEllipse(QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side));
        return;
    }
    const QSizeF natural = m_player->naturalSize();
    const QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return;
    // Rendered in device pixels and then tagged with the ratio: a side of 100 at ratio 2 is
    // rendered at 200 pixels and drawn at 100, which keeps it sharp.
    const qreal dpr = devicePixelRatioF();
    QImage frame = m_player->render(m_frame, (fitted * dpr).toSize());
    frame.setDevicePixelRatio(dpr);
    p.drawImage(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), frame);
}

LoaderView::LoaderView(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(int(size), int(size));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout above, since rebuild adds the view to it.
    rebuild();
}

void LoaderView::rebuild()
{
    const QString name = Theme::isDark() ? QStringLiteral("loader-dark") : QStringLiteral("loader");
    // Palette events can arrive without a change of scheme; keeping the current view then avoids
    // restarting at frame 0.
    if (m_animation && m_animation->fileName() == name)
        return;
    delete m_animation;
    m_animation = new AnimationView(name, this);
    layout()->addWidget(m_animation);
}

void LoaderView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

bool LoaderView::event(QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        rebuild();
    return QWidget::event(event);
}
