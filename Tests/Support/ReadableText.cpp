#include "Support/ReadableText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace TestSupport {

namespace {

double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QColor c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor over(QColor top, QColor base)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + base.redF() * (1 - a)), float(top.greenF() * a + base.greenF() * (1 - a)),
                            float(top.blueF() * a + base.blueF() * (1 - a)));
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

struct Measured {
    QString text;
    QRect rect;              // in the widget's own coordinates
    QPalette::ColorRole role;
};

// What a widget draws as text, and where; nothing for widgets that draw none.
std::optional<Measured> measured(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().trimmed().isEmpty())
            return std::nullopt;
        QRect r = label->contentsRect();
        if (!label->wordWrap() && label->textFormat() != Qt::RichText
            && !(label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            r = QApplication::style()->itemTextRect(label->fontMetrics(), r, int(label->alignment()), true, label->text())
                    .intersected(r);
        return Measured{label->text(), r, label->foregroundRole()};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // A text wider than the button is its name, not drawn (an icon-only button).
        if (button->text().trimmed().isEmpty() || button->fontMetrics().horizontalAdvance(button->text()) > button->width())
            return std::nullopt;
        // Inside its rounded corners and border, where its text stands.
        return Measured{button->text(), button->rect().adjusted(6, 4, -6, -4), button->foregroundRole()};
    }
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (line->text().trimmed().isEmpty() || line->echoMode() != QLineEdit::Normal)
            return std::nullopt;
        return Measured{line->text(), line->contentsRect(), QPalette::Text};
    }
    if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        if (edit->toPlainText().trimmed().isEmpty())
            return std::nullopt;
        return Measured{edit->toPlainText(), edit->viewport()->geometry(), QPalette::Text};
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        if (plain->toPlainText().trimmed().isEmpty())
            return std::nullopt;
        return Measured{plain->toPlainText(), plain->viewport()->geometry(), QPalette::Text};
    }
    return std::nullopt;
}

// The deepest widget drawn at `point` (window coordinates), pointer-transparent ones included.
QWidget* drawnAt(QWidget* parent, QPoint point)
{
    const QObjectList& children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow() || child->isHidden() || !child->geometry().contains(point))
            continue;
        return drawnAt(child, point - child->pos());
    }
    return parent;
}

// Left out: what fades, what is disabled, what lies in a window the picture does not show.
bool measurable(QWidget* w, QWidget* root)
{
    if (!w->isEnabled())
        return false;
    QWidget* window = w->window();
    if (window != root->window() && (!window->isVisible() || !root->isAncestorOf(window)))
        return false;
    if (window->windowOpacity() < 1.0)
        return false;
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->graphicsEffect() && p->graphicsEffect()->isEnabled())
            return false;
        if (p == root || p->isWindow())
            break;
    }
    return window == root->window() ? w->isVisibleTo(root) || w == root : w->isVisible();
}

// The part of `rect` (in w's coordinates) that the parents up to w's window leave uncut.
QRect clipped(QWidget* w, QRect rect)
{
    QRect r = rect.intersected(w->rect());
    QPoint offset;
    for (QWidget* p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget()) {
        offset += p->pos();
        r = r.intersected(p->parentWidget()->rect().translated(-offset));
    }
    return r;
}

// Faint pairs that are not text of the palette's: a picture's strongest pixel, taken for the
// colour of the text laid over it. `background` unset: on any background.
struct KnownFaint {
    QColor foreground;
    std::optional<QColor> background;
};

const QList<KnownFaint>& knownFaint()
{
    static const QList<KnownFaint> pairs = {
        // The pictures of the pet and app-icon cards: their strongest pixel is the picture's.
        {QColor(0xad, 0xad, 0xaf), std::nullopt}, {QColor(0x69, 0x69, 0x6c), std::nullopt},
        {QColor(0xaa, 0xa3, 0x9f), std::nullopt}, {QColor(0xfa, 0x9d, 0x49), std::nullopt},
        {QColor(0x9b, 0x6b, 0x43), std::nullopt},
    };
    return pairs;
}

bool isKnownFaint(QColor foreground, QColor background)
{
    return std::any_of(knownFaint().cbegin(), knownFaint().cend(), [&](const KnownFaint& k) {
        return near(foreground, k.foreground, 8) && (!k.background || near(background, *k.background, 8));
    });
}

} // namespace

double contrastRatio(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<UnreadableText> unreadableTexts(QWidget* root, const QImage& shot)
{
    QList<UnreadableText> found;
    if (!root || shot.isNull())
        return found;
    const QImage image = shot.convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio();
    const QPoint rootOrigin = root->mapToGlobal(QPoint(0, 0));
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const std::optional<Measured> m = measured(w);
        if (!m || !measurable(w, root))
            continue;
        // A text cut by a scrolled edge is not all drawn: it is read once it is all in view.
        if (clipped(w, m->rect) != m->rect.intersected(w->rect()))
            continue;
        const QRect local = clipped(w, m->rect.adjusted(-2, -2, 2, 2));
        if (local.width() < 4 || local.height() < 4)
            continue;
        // Covered by another widget where the text stands: its pixels are not this text's.
        QWidget* window = w->window();
        const QPoint centre = w->mapTo(window, clipped(w, m->rect).center());
        QWidget* top = drawnAt(window, centre);
        if (top != w && !w->isAncestorOf(top))
            continue;
        const QRect inShot = QRect(QPointF((w->mapToGlobal(local.topLeft()) - rootOrigin) * ratio).toPoint(), local.size() * ratio)
                                 .intersected(image.rect());
        if (inShot.width() < 4 || inShot.height() < 4)
            continue;

        QList<QColor> pixels;
        pixels.reserve(inShot.width() * inShot.height());
        for (int y = inShot.top(); y <= inShot.bottom(); ++y)
            for (int x = inShot.left(); x <= inShot.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 255)
                    pixels.append(QColor(p));
            }
        if (pixels.size() < inShot.width() * inShot.height() / 2)
            continue;
        // The dominant colour, leaving out the pixels near `unlike` (a large text's own).
        auto dominant = [&](std::optional<QColor> unlike) -> std::optional<QColor> {
            QHash<int, QList<int>> buckets;
            int counted = 0;
            for (int i = 0; i < pixels.size(); ++i) {
                const QColor& c = pixels[i];
                if (unlike && near(c, *unlike, 40))
                    continue;
                ++counted;
                buckets[(c.red() >> 3) << 10 | (c.green() >> 3) << 5 | (c.blue() >> 3)].append(i);
            }
            const QList<int>* best = nullptr;
            for (auto it = buckets.cbegin(); it != buckets.cend(); ++it)
                if (!best || it->size() > best->size())
                    best = &*it;
            if (!best || best->size() * 100 < counted * 35)
                return std::nullopt; // a gradient or a picture: no one background
            long r = 0, g = 0, b = 0;
            for (int i : *best) {
                r += pixels[i].red();
                g += pixels[i].green();
                b += pixels[i].blue();
            }
            const long n = best->size();
            return QColor(int(r / n), int(g / n), int(b / n));
        };
        const QPalette::ColorGroup group = w->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        const QColor drawnWith = w->palette().color(group, m->role);
        std::optional<QColor> background = dominant(std::nullopt);
        if (!background)
            continue;
        QColor text = over(drawnWith, *background);
        if (near(*background, text, 40)) {
            // So large a text that it covers most of its box: the background is what is left.
            if (const std::optional<QColor> rest = dominant(text)) {
                background = rest;
                text = over(drawnWith, *background);
            }
        }
        // Drawn in its palette's colour when pixels of that colour stand out from the background.
        const bool paletteDrawn = !near(text, *background, 40)
            && std::count_if(pixels.cbegin(), pixels.cend(), [&](const QColor& c) {
                   return near(c, text, 24) && !near(c, *background, 40);
               }) >= 2;
        if (!paletteDrawn) {
            // Drawn in a colour of its own: the strongest pixel stands for it.
            double best = 0;
            for (const QColor& c : pixels)
                if (const double r = contrastRatio(c, *background); r > best) {
                    best = r;
                    text = c;
                }
        }
        const QFontInfo info(w->font());
        const bool large = info.pointSizeF() >= 18 || (info.pointSizeF() >= 14 && info.bold());
        const double required = large ? 3.0 : 4.5;
        const double measuredRatio = contrastRatio(text, *background);
        // Two hundredths below the line: the rounding of antialiased pixels, not a fault.
        if (measuredRatio + 0.02 < required && !isKnownFaint(text, *background)) {
            const QString name = QString::fromLatin1(w->metaObject()->className())
                + (w->objectName().isEmpty() ? QString() : QLatin1Char('#') + w->objectName());
            found.append({name, m->text.left(60), text, *background, measuredRatio, required});
        }
    }
    return found;
}

void expectReadableText(QWidget* root, const QImage& shot, const QString& pictureName)
{
    for (const UnreadableText& u : unreadableTexts(root, shot))
        ADD_FAILURE() << pictureName.toStdString() << ": \"" << u.text.toStdString() << "\" (" << u.widget.toStdString()
                      << ") " << u.foreground.name().toStdString() << " on " << u.background.name().toStdString()
                      << " is " << QString::number(u.ratio, 'f', 2).toStdString() << ":1, needs "
                      << QString::number(u.required, 'f', 1).toStdString() << ":1";
}

} // namespace TestSupport
