#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QImage;
class QWidget;

namespace TestSupport {

// A text drawn with too little contrast against what is behind it.
struct UnreadableText {
    QString widget; // class and object name
    QString text;
    QColor foreground, background;
    double ratio = 0;
    double required = 0;
};

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(QColor a, QColor b);

// Measures every visible text-drawing widget in `root` (labels, buttons with
// text, line and text edits, also in the shown windows it owns) against
// `shot`, a picture of `root` at its origin: the text colour is the one its
// palette draws with when the picture shows it, else the strongest colour in
// its rectangle; the background is the dominant colour there. Body text needs
// 4.5:1, large text (18 pt, or 14 pt bold) 3:1. Texts without a dominant
// background (gradients, pictures) and fading or disabled ones are left out.
QList<UnreadableText> unreadableTexts(QWidget* root, const QImage& shot);

// Adds a test failure for each unreadable text, naming the picture.
void expectReadableText(QWidget* root, const QImage& shot, const QString& pictureName);

} // namespace TestSupport
