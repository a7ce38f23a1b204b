/*
 * Builds a confirmation sheet, paints it and shows it as a modal dialog. AlertView::present wraps
 * the alert in a dialog and, when there is a parent window, covers that window with a SheetDimmer
 * that darkens it and paints the sheet's shadow. Keys and clicks both end in a click of one of the
 * two AlertButtons, whose connections run the caller's callbacks. Without a cancel callback,
 * Cancel emits dismissRequested, which present ties to the dialog's reject; a callback replaces
 * that signal, so the dialog then stays open until the caller closes it.
 */
#include "Components/Alert/AlertView.h"

#include "Components/Base/Paint.h"
#include "Components/Base/RoundedBackground.h"
#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QShortcut>
#include <QVBoxLayout>

AlertButton::AlertButton(const QString& title, const QString& keyHint, bool hintIsSymbol, AlertActionStyle style,
                         QWidget* parent)
    : QAbstractButton(parent)
    , m_hint(keyHint)
    , m_hintIsSymbol(hintIsSymbol)
    , m_style(style)
{
    setLiteralButtonText(this, title);
    // Tab reaches each button and Space presses it; Return stays the action's key.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    // The size hint is measured from the font, so a font change must make the layout ask for it
    // again.
    connect(&FontManager::shared(), &FontManager::changed, this, [this] { updateGeometry(); });
}

QColor AlertButton::textColor() const
{
    // The default style is filled with the plain background colour, where white text could vanish;
    // the coloured fills take white.
    return m_style == AlertActionStyle::default_ ? Theme::neutral() : QColor(Qt::white);
}

QColor AlertButton::fillColor() const
{
    switch (m_style) {
    case AlertActionStyle::primary: return Theme::underWhite(Theme::customAccent());
    case AlertActionStyle::destructive: return Theme::underWhite(Theme::customRed());
    case AlertActionStyle::default_: break;
    }
    return Theme::customBackground();
}

QSize AlertButton::sizeHint() const
{
    // The sums mirror paintEvent: title, 8 gap, hint, 8 padding in the hint box, and 16 margin on
    // both sides. A title 40 wide with a hint 20 wide gives 40 + 8 + 20 + 8 + 32 = 108. Change
    // both methods together.
    const QFont f = customFont(TextStyle::Body, QFont::Medium);
    const double hint = m_hintIsSymbol ? Paint::symbolSize(f) : Paint::textWidth(f, m_hint);
    const double w = Paint::textWidth(f, text()) + 8 + hint + 8 + 32;
    const double h = std::max(Paint::lineHeight(f), Paint::lineHeight(f)) + 4 + 16;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void AlertButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.8 : 1.0);
    RoundedBackground{fillColor(), Theme::customBorder(), 0.5, 12, false, false}.paint(p, QRectF(rect()));
    const QFont f = customFont(TextStyle::Body, QFont::Medium);
    const QRectF inner = QRectF(rect()).adjusted(16, 8, -16, -8);
    const double titleW = Paint::textWidth(f, text());
    Paint::text(p, QRectF(inner.left(), inner.top(), titleW + 1, inner.height()), text(), f, textColor());
    const double hintW = (m_hintIsSymbol ? Paint::symbolSize(f) : Paint::textWidth(f, m_hint)) + 8;
    // Centres a box 4 taller than the line: with a line height of 18 in a button 38 high, the
    // centre is 19, so the box runs from 8 to 30.
    const QRectF hint(inner.left() + titleW + 8, inner.center().y() - Paint::lineHeight(f) / 2 - 2, hintW,
                      Paint::lineHeight(f) + 4);
    if (m_hintIsSymbol) {
        p.save();
        // Multiplying keeps the held state visible: 0.8 becomes 0.2 while pressed. The restore
        // below brings the button's own opacity back for the symbol.
        p.setOpacity(p.opacity() * 0.25);
        RoundedBackground{QColor(Qt::white), Theme::customBorder(), 0.5, 4, false, false}.paint(p, hint);
        p.restore();
        Paint::symbol(p, hint, m_hint, f, textColor());
    } else {
        RoundedBackground{Theme::customBorder(), Theme::customBorder(), 0.5, 4, false, false}.paint(p, hint);
        Paint::text(p, hint, m_hint, f, textColor(), Qt::AlignCenter);
    }
    // The ring shows where the keyboard moved the focus.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // A held button has lowered the opacity to 0.8; the ring is drawn at full strength
        // regardless.
        p.setOpacity(1.0);
        p.setPen(QPen(Theme::customAccent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
}

AlertView::AlertView(const QString& title, const std::optional<QString>& description, AlertAction action,
                     std::function<void()> onCancel, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(tr(title.toUtf8().constData()), this))
    , m_cancel(new AlertButton(tr("Cancel"), tr("esc"), false, AlertActionStyle::default_, this))
    , m_action(new AlertButton(action.title, QStringLiteral("return"), true, action.style, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);

    auto* icon = new QLabel(this);
    icon->setFixedSize(40, 40);
    icon->setPixmap(Assets::pixmap(QStringLiteral("app-icon-image"), QSize(40, 40), devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignLeft);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(16);
    // Plain text keeps markup characters in a caller's string from being interpreted.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    applyCustomFont(m_title, TextStyle::Title3);
    texts->addWidget(m_title);
    // Without a description no label is made, so descriptionLabel() returns null.
    if (description) {
        m_description = new QLabel(tr(description->toUtf8().constData()), this);
        m_description->setTextFormat(Qt::PlainText);
        m_description->setWordWrap(true);
        Theme::colorText(m_description, &Theme::customGray);
        texts->addWidget(m_description);
    }
    if (content) {
        // From here the alert owns the caller's widget and deletes it along with itself.
        content->setParent(this);
        texts->addWidget(content);
    }
    column->addLayout(texts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, [this, onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
        else
            emit dismissRequested();
    });
    connect(m_action, &QAbstractButton::clicked, this, [handler = action.handler] {
        if (handler)
            handler();
    });
    // Return is the action's key.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // This context lets the key work while the alert, a button or the extra content has focus,
        // but not from other widgets.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_action, &QAbstractButton::click);
    }
    setFocusPolicy(Qt::StrongFocus);
}

void AlertView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_action->click();
        return;
    }
    // Handled here because QDialog would otherwise reject on Escape by itself, bypassing onCancel.
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click(); // the "esc" hint means it
        return;
    }
    QWidget::keyPressEvent(event);
}

void AlertView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::customSecondaryBackground());
    // A painted edge: a frameless window has none of its own, and without a
    // compositor it casts no shadow either.
    p.setPen(QPen(sheetBorderColor(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-unit inset keeps the 1-wide pen inside the widget: at width 100 the lines sit at
    // 0.5 and 99.5.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QColor AlertView::sheetBorderColor()
{
    return Theme::isDark() ? QColor(255, 255, 255, 56) : QColor(0, 0, 0, 56);
}

SheetDimmer::SheetDimmer(QWidget* window, QWidget* sheet)
    : QWidget(window)
    , m_sheet(sheet)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false); // the window below takes no clicks
    setGeometry(window->rect());
    // Both are watched: the window's size sets the dimmer's geometry, and the sheet's position
    // sets where the shadow is painted.
    window->installEventFilter(this);
    sheet->installEventFilter(this);
    raise();
    show();
}

QColor SheetDimmer::dimColor()
{
    return QColor(0, 0, 0, Theme::isDark() ? 110 : 64);
}

QRectF SheetDimmer::sheetRect() const
{
    // The QPointer becomes null once the sheet is destroyed; the empty rectangle makes paintEvent
    // stop after the dimming.
    if (!m_sheet)
        return QRectF();
    // The sheet is a separate top-level window, so its position has to pass through global
    // coordinates.
    return QRectF(mapFromGlobal(m_sheet->mapToGlobal(QPoint(0, 0))), QSizeF(m_sheet->size()));
}

bool SheetDimmer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_sheet && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        update();
    // The events are only observed; the base call returns false, so they still reach their target.
    return QWidget::eventFilter(watched, event);
}

void SheetDimmer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), dimColor());
    // The sheet's soft shadow, drawn on the window below so that it shows
    // with or without a compositor.
    const QRectF sheet = sheetRect();
    if (sheet.isEmpty())
        return;
    p.setPen(Qt::NoPen);
    // Twelve faint layers overlap most near the sheet, so the shadow fades outwards: about 38 %
    // black at the edge, about 4 % in the outermost ring. Shifted down by 6, it reaches 18 below
    // the sheet and 6 above.
    for (int i = 12; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(sheet.translated(0, 6).adjusted(-i, -i, i, i), i, i);
    }
}

void SheetDimmer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

QDialog* AlertView::present(AlertView* alert, QWidget* parent)
{
    QWidget* window = parent ? parent->window() : nullptr;
    auto* dialog = new QDialog(window, Qt::Sheet | Qt::FramelessWindowHint);
    // Closing deletes the dialog and the alert inside it, so callers must not keep the returned
    // pointer beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setAccessibleName(alert->titleLabel()->text()); // the sheet is named by its question
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(alert);
    QObject::connect(alert, &AlertView::dismissRequested, dialog, &QDialog::reject);
    if (window) {
        // Dim the window it belongs to while it is open.
        auto* dimmer = new SheetDimmer(window, dialog);
        QObject::connect(dialog, &QObject::destroyed, dimmer, &QObject::deleteLater);
        // Hides the dimming at once, since the dialog's deletion, which removes the dimmer, comes
        // later.
        QObject::connect(dialog, &QDialog::finished, dimmer, &QWidget::hide);
        // The dialog needs its final size before it is shown, as the centring below uses its width
        // and height.
        dialog->adjustSize();
        const QPoint topCentre = window->mapToGlobal(QPoint(window->width() / 2, 0));
        // Centred across, with a third of the spare height above. For an 800 by 600 window at
        // (100, 100) and a 400 by 240 dialog, x is 500 - 200 = 300 and y is 100 + 360 / 3 = 220. A
        // dialog taller than the window starts at its top edge.
        dialog->move(topCentre.x() - dialog->width() / 2, topCentre.y() + std::max(0, (window->height() - dialog->height()) / 3));
    }
    dialog->show();
    // Focus goes to the alert itself, so Return and Escape work at once. show() does not block, so
    // present returns while the sheet is still open.
    alert->setFocus();
    return dialog;
}
