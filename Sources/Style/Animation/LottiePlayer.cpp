/*
 * Loads a Lottie animation from the application's resources in the constructor and draws single
 * frames of it into images. A failed load leaves m_animation null, which the other methods answer
 * with 0, an invalid size or a null image. No clock runs here: the caller picks the frame to draw.
 */
#include "Style/Animation/LottiePlayer.h"

#include "Style/StyleResources.h"
#include "Platform/Log/Log.h"

#include <QFile>

#include <rlottie.h>

VELBIN_LOG_CATEGORY(lcAnimation, "animation")

LottiePlayer::LottiePlayer(const QString& name)
    : m_name(name)
{
    // Names are plain resource names; anything that could leave the folder is refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))) {
        qCWarning(lcAnimation) << "Refused animation name" << name;
        return;
    }
    initStyleResources();
    QFile file(QStringLiteral(":/animations/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAnimation) << "Animation not found:" << name;
        return;
    }
    const std::string data = file.readAll().toStdString();
    m_animation = rlottie::Animation::loadFromData(data, name.toStdString(), "", false);
    if (!m_animation)
        qCWarning(lcAnimation) << "Animation could not be read:" << name;
}

// Defined here, where rlottie::Animation is a complete type; the unique_ptr could not delete a
// class that is only declared.
LottiePlayer::~LottiePlayer() = default;

size_t LottiePlayer::frameCount() const
{
    return m_animation ? m_animation->totalFrame() : 0;
}

double LottiePlayer::frameRate() const
{
    return m_animation ? m_animation->frameRate() : 0.0;
}

QSize LottiePlayer::naturalSize() const
{
    if (!m_animation)
        return QSize();
    size_t w = 0, h = 0;
    m_animation->size(w, h);
    return QSize(int(w), int(h));
}

QImage LottiePlayer::render(size_t frame, const QSize& size) const
{
    if (!m_animation || size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The surface borrows the image's pixels and takes the row length in bytes. renderSync() is
    // done before the image is returned, so the buffer outlives the drawing.
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(size.width()), size_t(size.height()),
                             size_t(image.bytesPerLine()));
    m_animation->renderSync(frame, surface);
    return image;
}
