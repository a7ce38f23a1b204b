#include "Onboarding/WelcomeAnimationView.h"

#include "Components/Animation/AnimationView.h"
#include "Style/Theme/Theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

// The gradient over the bottom of the animation: clear at the top, the window
// background at the bottom. It takes no input.
class FadeOverlay : public QWidget {
public:
    explicit FadeOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor clear = Theme::customBackground();
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, Theme::customBackground());
        p.fillRect(rect(), gradient);
    }
};

} // namespace

WelcomeAnimationView::WelcomeAnimationView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("Velbin's features"));
    // Wider than the column it sits in: drawn centred over it, never widening
    // it. Where the window is too low for its full height it shrinks, its
    // proportions kept, rather than run under the text below it.
    setMinimumWidth(0);
    setMaximumHeight(animationHeight + 2 * padding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_fade = new FadeOverlay(this);
    rebuild();
}

QString WelcomeAnimationView::fileNameForScheme(bool dark)
{
    return dark ? QStringLiteral("features-overview-mac-dark") : QStringLiteral("features-overview-mac");
}

QSize WelcomeAnimationView::sizeHint() const
{
    return {animationWidth + 2 * padding, animationHeight + 2 * padding};
}

QSize WelcomeAnimationView::minimumSizeHint() const
{
    return {0, minimumAnimationHeight + 2 * padding};
}

void WelcomeAnimationView::rebuild()
{
    const QString name = fileNameForScheme(Theme::isDark());
    if (m_animation && m_animation->fileName() == name)
        return;
    delete m_animation;
    m_animation = new AnimationView(name, this);
    m_animation->show();
    m_fade->raise();
    place();
}

void WelcomeAnimationView::place()
{
    const double scale = std::clamp(double(height() - 2 * padding) / animationHeight, 0.0, 1.0);
    const QSize shown(qRound(animationWidth * scale), qRound(animationHeight * scale));
    const int area = shown.width() + 2 * padding;
    const int left = (width() - area) / 2;
    if (m_animation)
        m_animation->setGeometry(left + padding, padding, shown.width(), shown.height());
    const int fade = qRound(fadeHeight * scale);
    m_fade->setGeometry(left, shown.height() + 2 * padding - fade, area, fade);
}

void WelcomeAnimationView::resizeEvent(QResizeEvent*)
{
    place();
}

void WelcomeAnimationView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

bool WelcomeAnimationView::event(QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        rebuild();
    return QWidget::event(event);
}
