/*
 * Builds an error card from two labels and a symbol, draws its border, and turns a left click into
 * a call of the stored action. The constructor taking an ErrorMessageType only picks a colour and
 * delegates to the other one, which does the whole layout. A click takes two steps: the accepted
 * press makes this widget receive the release, and the release runs the action.
 */
#include "Components/Errors/ErrorMessageView.h"

#include "Components/Base/RoundedBackground.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// Takes the message before the title, the reverse of the other constructor; both are strings, so
// the compiler won't notice a swap.
ErrorMessageView::ErrorMessageView(const QColor& color, const QString& message, const QString& title,
                                   std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_title(new QLabel(title, this))
    , m_message(new QLabel(message, this))
    , m_action(std::move(action))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    auto* symbol = new QLabel(this);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    // Converts points to pixels at 96 per inch before sizing the symbol: 12 points give 16 pixels.
    const double size = SymbolIcons::sizeForText(f.pointSizeF() * 96.0 / 72.0);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), color, size,
                                          devicePixelRatioF()));
    header->addWidget(symbol);
    // Plain text keeps markup in a title or message from being interpreted.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(f);
    Theme::colorText(m_title, [color] { return Theme::readable(color); });
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_message);
}

// Any type other than warning gets red.
ErrorMessageView::ErrorMessageView(ErrorMessageType type, const QString& title, const QString& message,
                                   std::function<void()> action, QWidget* parent)
    : ErrorMessageView(type == ErrorMessageType::warning ? Theme::customYellow() : Theme::customRed(), message, title,
                       std::move(action), parent)
{
}

void ErrorMessageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    RoundedBackground{std::nullopt, Theme::customBorder(), 0.5, 12, false, false}.paint(p, QRectF(rect()));
}

void ErrorMessageView::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the press is this widget's; nothing below sees it
}

// Releasing outside the card cancels the click, and an empty action is skipped.
void ErrorMessageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}
