/*
 * Turns names from a fixed catalog into SVG drawings. Each lookup passes contains() before a
 * resource path is built, so an unlisted name ends in an empty result and never reaches the
 * resources. pixmap() and naturalSize() parse the SVG on each call, while render() keeps its
 * parsed images for the life of the process and suits repeated painting.
 */
#include "Style/Assets/Assets.h"

#include "Style/StyleResources.h"
#include "Style/Theme/Theme.h"

#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <memory>

namespace Assets {

// A new image needs its name here as well as its SVG in the resources. The name is the file name
// without the last suffix: "cloud.slash.fill" is read from ":/assets/cloud.slash.fill.svg".
const QStringList& imageNames()
{
    static const QStringList names = {
        // pets
        QStringLiteral("cat-still-facing-left"), QStringLiteral("cat-still-facing-right"),
        QStringLiteral("dog-still-facing-left"), QStringLiteral("dog-happy-facing-left"),
        // collars
        QStringLiteral("cat-red-collar"), QStringLiteral("cat-white-collar"), QStringLiteral("cat-yellow-collar"),
        QStringLiteral("dog-red-collar"), QStringLiteral("dog-white-collar"), QStringLiteral("dog-yellow-collar"),
        // hats
        QStringLiteral("cat-cap"), QStringLiteral("cat-pirate-hat"), QStringLiteral("cat-sorcerer-hat"),
        QStringLiteral("dog-cap"), QStringLiteral("dog-pirate-hat"), QStringLiteral("dog-sorcerer-hat"),
        // application icon images
        QStringLiteral("app-icon-image"), QStringLiteral("beta-app-icon-image"), QStringLiteral("cat-app-icon-image"),
        QStringLiteral("dog-app-icon-image"), QStringLiteral("velbin-icon"),
        // badges
        QStringLiteral("admin-badge"), QStringLiteral("beta-tester-badge"), QStringLiteral("design-badge"),
        QStringLiteral("dev-badge"), QStringLiteral("one-year-badge"),
        // video-call services
        QStringLiteral("discord.icon"), QStringLiteral("faceTime.icon"), QStringLiteral("googleMeet.icon"),
        QStringLiteral("skype.icon"), QStringLiteral("teams.icon"), QStringLiteral("webex.icon"),
        QStringLiteral("zoom.icon"),
        // repetition
        QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"), QStringLiteral("yearly"),
        // symbol-style images
        QStringLiteral("calendar"), QStringLiteral("calendar.fill"), QStringLiteral("cloud.fill"),
        QStringLiteral("cloud.slash.fill"), QStringLiteral("person.crop.circle"),
        QStringLiteral("person.crop.circle.fill"), QStringLiteral("pull.left.arrow"),
        QStringLiteral("pull.right.arrow"), QStringLiteral("sidebar"), QStringLiteral("sidebar.fill"),
        QStringLiteral("square.grid.2x2"), QStringLiteral("square.grid.2x2.fill"), QStringLiteral("star"),
        QStringLiteral("star.fill"), QStringLiteral("xmark"),
        // cards and illustrations
        QStringLiteral("bubble-stem"), QStringLiteral("day-summary-tutorial"), QStringLiteral("profile-card-detail"),
        QStringLiteral("starter-guide-card-detail"), QStringLiteral("google-logo"), QStringLiteral("vel-coin"),
        QStringLiteral("velbin-team-logo"),
    };
    return names;
}

bool contains(const QString& name)
{
    // Both iterators must come from one list, which holds because imageNames() returns a reference
    // to its static list and not a copy.
    static const QSet<QString> set(imageNames().cbegin(), imageNames().cend());
    return set.contains(name);
}

namespace {
QString resourcePath(const QString& name)
{
    initStyleResources();
    return QStringLiteral(":/assets/") + name + QStringLiteral(".svg");
}
} // namespace

QSize naturalSize(const QString& name)
{
    if (!contains(name))
        return QSize();
    QSvgRenderer renderer(resourcePath(name));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio)
{
    if (!contains(name) || size.isEmpty())
        return QPixmap();
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid())
        return QPixmap();
    // The pixmap is sized in device pixels, while the painter below works in logical ones because
    // the ratio is set before it opens. A 16 by 16 image at ratio 1.5 has 24 by 24 pixels and is
    // still laid out as 16 by 16.
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    const QSizeF natural = renderer.defaultSize();
    // An SVG of 40 by 20 in a size of 16 by 16 becomes 16 by 8 and starts at (0, 4), which leaves
    // equal transparent bands above and below.
    const QSizeF fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, target);
    return pm;
}

void render(QPainter& painter, const QString& name, const QRectF& target)
{
    if (!contains(name) || target.isEmpty())
        return;
    // One parsed image per name: the pet layers are drawn many times a second.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // The first use of a name inserts a null pointer, which is filled just below. An image that
    // fails to parse stays in the map too, so it is not read again at every repaint. The map has
    // no lock: call this from one thread.
    std::shared_ptr<QSvgRenderer>& renderer = renderers[name];
    if (!renderer)
        renderer = std::make_shared<QSvgRenderer>(resourcePath(name));
    if (!renderer->isValid())
        return;
    // An image of 100 by 50 in a target of 60 by 60 is drawn 60 by 30, 15 below the target's top.
    const QSizeF fitted = QSizeF(renderer->defaultSize()).scaled(target.size(), Qt::KeepAspectRatio);
    const QRectF box(target.center().x() - fitted.width() / 2, target.center().y() - fitted.height() / 2,
                     fitted.width(), fitted.height());
    renderer->render(&painter, box);
}

QColor accentColor()
{
    return Theme::customAccent();
}

} // namespace Assets
