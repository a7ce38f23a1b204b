#pragma once

#include "Components/Base/ResizableButton.h"
#include "Style/Fonts/FontManager.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

// The pieces the settings pages are built of.
namespace settings {

// The platform's standard padding.
inline constexpr int kPadding = 16;

QColor customOrange();
QColor customPink();

// A plain-text label in one of the app's text styles, following the font settings.
QLabel* textLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, const QColor& color,
                  QWidget* parent);
// A plain-text label in the platform's own font (footnote: 10 points), which the
// app's text size does not change.
QLabel* platformLabel(const QString& text, bool footnote, const QColor& color, QWidget* parent);
void setTextColor(QLabel* label, const QColor& color);
// The same in a colour of the scheme, taken again as the scheme changes.
QLabel* textLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, QColor (*color)(),
                  QWidget* parent);
QLabel* platformLabel(const QString& text, bool footnote, QColor (*color)(), QWidget* parent);
void setTextColor(QLabel* label, QColor (*color)());

// Fills the widget with the theme's background colour, now and again whenever
// the application's palette or theme changes (light and dark).
void fillWithBackground(QWidget* widget);

// A page: a vertically scrolling column on the background colour; `content`
// gets the column's layout.
QScrollArea* scrollPage(QWidget* owner, QVBoxLayout*& content);

// A row on the rounded card fill of the settings (no border, no shadow).
class CardRow : public QWidget {
    Q_OBJECT
public:
    explicit CardRow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A card-shaped button: one or two lines of text on the card fill (or
// `fill`), a spacer after them, pressed and disabled looks of the app.
class CardButton : public ResizableButton {
    Q_OBJECT
public:
    struct Line {
        QString text;
        TextStyle style = TextStyle::Body;
        std::optional<QFont::Weight> weight;
        std::function<QColor()> color;
        // A font of its own (the typography buttons preview their design).
        std::optional<FontDesign> design;
        // False: the size stays whatever the app's text size.
        bool scales = true;
    };
    CardButton(QList<Line> lines, int verticalPadding, QWidget* parent = nullptr);

    void setFill(std::optional<std::function<QColor()>> fill);
    // A 16 by 16 image before the text.
    void setLeadingImage(QPixmap image);
    // A small turning indicator at the trailing edge.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setLines(QList<Line> lines);
    const QList<Line>& lines() const { return m_lines; }
    QFont lineFont(const Line& line) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    QList<Line> m_lines;
    int m_verticalPadding;
    std::optional<std::function<QColor()>> m_fill;
    QPixmap m_leadingImage;
    bool m_busy = false;
};

} // namespace settings
