#pragma once

#include <QWidget>

class AnimationView;

// The welcome screen's feature overview: the animation of the colour scheme
// ("features-overview-mac" in light, "features-overview-mac-dark" in dark),
// 600 by 360 points with 10 points around it, whose bottom 80 points fade
// into the window background; smaller, in proportion, where the height given
// is less. Follows scheme changes.
class WelcomeAnimationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int animationWidth = 600;
    static constexpr int animationHeight = 360;
    static constexpr int padding = 10;
    static constexpr int fadeHeight = 80;
    static constexpr int minimumAnimationHeight = 120;

    explicit WelcomeAnimationView(QWidget* parent = nullptr);

    static QString fileNameForScheme(bool dark);
    AnimationView* animation() const { return m_animation; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void place();

    AnimationView* m_animation = nullptr;
    QWidget* m_fade = nullptr;
};
