#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace rlottie {
class Animation;
}

// One animation shipped with the application, rendered frame by frame.
class LottiePlayer {
public:
    // Loads ":/animations/<name>.json"; an animation that fails to load is
    // logged and `isValid()` is false.
    explicit LottiePlayer(const QString& name);
    ~LottiePlayer();
    LottiePlayer(const LottiePlayer&) = delete;
    LottiePlayer& operator=(const LottiePlayer&) = delete;

    bool isValid() const { return m_animation != nullptr; }
    QString name() const { return m_name; }
    size_t frameCount() const;
    double frameRate() const;
    QSize naturalSize() const;
    // The frame rendered into an image of `size` (premultiplied ARGB).
    QImage render(size_t frame, const QSize& size) const;

private:
    QString m_name;
    std::unique_ptr<rlottie::Animation> m_animation;
};
