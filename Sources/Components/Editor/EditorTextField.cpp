/*
 * Wraps a frameless plain text edit in a hand-drawn row that grows with its text. Each edit of the
 * input is first made to fit the options, then measured for a new height, and only then reported
 * to the owner; text set through setText() is not reported. Focus runs both ways between the input
 * and a shared key: the input's focus events write the key, and a change of the key moves the
 * keyboard. Frame, icon and clear glyph are derived from the text, hover and that key at each
 * paint.
 */
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/EditorFrame.h"

#include "Components/Base/Paint.h"
#include "Components/Editor/FocusBinding.h"
#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
constexpr double kIconBox = 16;
constexpr double kSpacing = 8; // the platform's default spacing
constexpr double kClearBox = 16;
} // namespace

EditorTextField::EditorTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_input(new QPlainTextEdit(this))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_input->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_input->setTabChangesFocus(true);
    m_input->viewport()->setAutoFillBackground(false);
    m_input->document()->setDocumentMargin(0);
    m_input->setPlaceholderText(m_options.placeholder);
    // The placeholder says what the field holds; a screen reader needs it as the field's name.
    m_input->setAccessibleName(m_options.placeholder);
    // Set before textChanged is connected, so the initial text is neither reported nor checked
    // against the limits until the first edit.
    m_input->setPlainText(m_options.text);
    if (m_options.multiLine)
        applyCustomFont(m_input, TextStyle::Body);
    applyColors();
    m_input->installEventFilter(this);

    // The order matters: breaks become spaces before the bytes are counted, and the height and the
    // signal both use the text that is left. The two corrections block the input's signals, so
    // they don't run this handler again.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        keepOnOneLine();
        keepWithinBound();
        relayout();
        update();
        emit textEdited(m_input->toPlainText());
    });
    if (m_options.focusState) {
        connect(m_options.focusState, &FocusBinding::valueChanged, this, [this] { followFocus(); });
        // Runs once the event loop is reached, after construction; if the field is destroyed
        // first, the call is dropped with it.
        QTimer::singleShot(0, this, [this] { followFocus(); });
    }
    relayout();
}

void EditorTextField::applyColors()
{
    // The frame is drawn here, so the input's base is clear. Only the roles
    // set here are fixed, and they are set again on each palette change so
    // that they follow the scheme (a style sheet would freeze the palette).
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    if (m_options.textColor)
        pal.setColor(QPalette::Text, m_options.textColor());
    // Read after the Text role is set above, since the multi-line placeholder is that colour at a
    // quarter of its opacity.
    pal.setColor(QPalette::PlaceholderText,
                 Theme::withOpacity(m_options.multiLine ? pal.color(QPalette::Text) : Theme::customLightGray(),
                                    m_options.multiLine ? 0.25 : 1.0));
    m_input->setPalette(pal);
}

void EditorTextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

QString EditorTextField::text() const
{
    return m_input->toPlainText();
}

namespace {

// Counts the UTF-8 bytes without encoding the text: "aé€" gives 1 + 2 + 3 = 6. A surrogate pair is
// one character of four bytes, and a lone surrogate counts as three.
qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            size += 1;
        else if (unit < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            size += 4, ++i;
        else
            size += 3;
    }
    return size;
}

} // namespace

void EditorTextField::keepOnOneLine()
{
    // A field (not the text editor) holds one line: a pasted or dropped line break
    // becomes a space, part of the same edit.
    if (m_options.multiLine)
        return;
    const QString text = m_input->toPlainText();
    auto isBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return;
    const QSignalBlocker block(m_input);
    const int position = m_input->textCursor().position();
    QTextCursor cursor(m_input->document());
    // Joins the user's edit, so that one undo takes back the paste and its replaced breaks
    // together.
    cursor.joinPreviousEditBlock();
    // Each break is swapped for exactly one space, so the text keeps its length and the indexes
    // into the copy stay valid in the document.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (!isBreak(text[i]))
            continue;
        cursor.setPosition(static_cast<int>(i));
        cursor.setPosition(static_cast<int>(i + 1), QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral(" "));
    }
    cursor.endEditBlock();
    QTextCursor at = m_input->textCursor();
    // characterCount() includes the document's closing paragraph separator, so the last valid
    // position is one less.
    at.setPosition(std::min(position, static_cast<int>(m_input->document()->characterCount() - 1)));
    m_input->setTextCursor(at);
}

// Cuts whole characters, so the result may end below the bound. With a bound of 5, "abcdé" with
// the cursor at its end is 6 bytes: the excess of 1 takes out the two-byte "é" and leaves "abcd".
bool EditorTextField::keepWithinBound()
{
    if (m_options.maximumBytes <= 0)
        return false;
    const QString text = m_input->toPlainText();
    qsizetype excess = utf8Size(text) - m_options.maximumBytes;
    if (excess <= 0)
        return false;
    // What was just typed or pasted lies before the cursor: its end goes, a
    // character at a time (a surrogate pair is one).
    QTextCursor cursor = m_input->textCursor();
    qsizetype end = cursor.position();
    qsizetype start = end;
    while (excess > 0 && start > 0) {
        const qsizetype units = start > 1 && text[start - 1].isLowSurrogate() && text[start - 2].isHighSurrogate() ? 2 : 1;
        excess -= utf8Size(QStringView(text).mid(start - units, units));
        start -= units;
    }
    // Still over (the text was set long): the end of the text goes too.
    qsizetype tail = text.size();
    // Stops at the old cursor position, since what lies before it has already been given up by the
    // loop above.
    while (excess > 0 && tail > end) {
        const qsizetype units = tail > 1 && text[tail - 1].isLowSurrogate() && text[tail - 2].isHighSurrogate() ? 2 : 1;
        excess -= utf8Size(QStringView(text).mid(tail - units, units));
        tail -= units;
    }
    // One edit with the user's, told once as the text it leaves.
    const QSignalBlocker block(m_input);
    cursor.joinPreviousEditBlock();
    // The tail goes first: removing it doesn't shift the start and end positions used for the
    // second cut.
    if (tail < text.size()) {
        cursor.setPosition(static_cast<int>(tail));
        cursor.setPosition(static_cast<int>(text.size()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    m_input->setTextCursor(cursor);
    // Only the input's signals are blocked, so this one goes out, ahead of the textEdited() that
    // carries the shortened text.
    emit limitReached();
    return true;
}

void EditorTextField::setText(const QString& text)
{
    // An owner that hands back the text it was just told ends here; setting it again would move
    // the cursor and drop the undo history.
    if (text == m_input->toPlainText())
        return;
    const QSignalBlocker block(m_input);
    m_input->setPlainText(text);
    m_input->moveCursor(QTextCursor::End);
    // The blocked signal skips the edit handler, so the height has to be brought up to date here.
    relayout();
    update();
}

void EditorTextField::setTextFieldState(TextFieldState state)
{
    m_options.textFieldState = state;
    update();
}

// Asks the shared key, not the widget. The key and the input's real focus can differ for a moment,
// until followFocus() or the delayed check after a focus loss brings them together.
bool EditorTextField::isFocused() const
{
    return m_options.focusState && m_options.focusState->isFocused(m_options.field);
}

// Acts only where the input's focus differs from the key. A focus-in that sets the key therefore
// comes back here through valueChanged without moving the focus again.
void EditorTextField::followFocus()
{
    const bool focused = isFocused();
    if (focused && !m_input->hasFocus())
        m_input->setFocus(Qt::OtherFocusReason);
    else if (!focused && m_input->hasFocus())
        m_input->clearFocus();
    update();
}

bool EditorTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // The text editor takes Return and Shift+Return as line breaks and
            // submits on Ctrl+Return; the field submits on Return.
            const bool submits = m_options.multiLine ? returnKey && (key->modifiers() & Qt::ControlModifier)
                                                     : returnKey;
            if (submits) {
                // The submit writes the text; the focus leaving after it need not.
                m_finishedText = text();
                if (m_options.onSubmit)
                    m_options.onSubmit();
                // Swallows the key, so the input never inserts a line break for a submit.
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            m_finishedText = text();
            if (m_options.focusState)
                m_options.focusState->setValue(m_options.field);
            update();
            break;
        case QEvent::FocusOut:
            if (text() != m_finishedText) {
                m_finishedText = text();
                emit editingFinished(m_finishedText);
            }
            // Another field's focus-in sets its own key; otherwise nothing holds the focus.
            QTimer::singleShot(0, this, [this] {
                // When focus moves from one field to another, the other has set its key by the
                // time this runs, so isFocused() is false and its key is kept. The hasFocus() test
                // covers an input that got the keyboard back in the meantime.
                if (m_options.focusState && isFocused() && !m_input->hasFocus())
                    m_options.focusState->clear();
                update();
            });
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool EditorTextField::clearGlyphVisible() const
{
    return !m_options.multiLine && m_options.clearButton && !text().isEmpty() && (m_hovering || isFocused());
}

// The error border shows whatever the hover or focus, so a focused field in error gets both the
// border and the focus fill.
bool EditorTextField::drawsBorder() const
{
    if (!m_options.multiLine && m_options.textFieldState == TextFieldState::error)
        return true;
    return m_hovering && !isFocused();
}

double EditorTextField::borderWidth() const
{
    return (!m_options.multiLine && m_options.textFieldState == TextFieldState::error) ? 1.2 : 1.0;
}

QColor EditorTextField::borderColor() const
{
    return (!m_options.multiLine && m_options.textFieldState == TextFieldState::error) ? Theme::customRed()
                                                                                         : Theme::customBorder();
}

bool EditorTextField::drawsFocusFill() const
{
    return isFocused();
}

// A one-line symbol stays opaque because iconColor() already shows whether the field is empty. An
// image can't be recoloured that way, and the multi-line symbol keeps one colour, so these two
// fade instead.
double EditorTextField::iconOpacity() const
{
    if (m_options.image)
        return text().isEmpty() ? 0.25 : 1.0;
    if (m_options.multiLine)
        return text().isEmpty() ? 0.25 : 1.0;
    return 1.0;
}

QColor EditorTextField::iconColor() const
{
    if (m_options.multiLine)
        return Theme::neutral();
    return text().isEmpty() ? Theme::customLightGray() : Theme::neutral();
}

double EditorTextField::lineHeight() const
{
    return QFontMetricsF(m_input->font()).lineSpacing();
}

// Room for the clear glyph is kept even while it is hidden, so the text doesn't wrap anew on
// hover. A one-line field 200 wide with icon and clear button runs from 8 + 16 + 8 = 32 to 200 - 8
// - 24 = 168, which leaves 136.
double EditorTextField::inputWidth() const
{
    const bool hasIcon = m_options.image || m_options.icon;
    const double left = padding() + (hasIcon ? kIconBox + kSpacing : 0);
    const double right =
        width() - padding() - (m_options.clearButton && !m_options.multiLine ? kClearBox + kSpacing : 0);
    return std::max(10.0, right - left);
}

int EditorTextField::lineCount() const
{
    return countLines(std::numeric_limits<int>::max());
}

int EditorTextField::countLines(int atMost) const
{
    // Laid out here at the width the input gets: the editor's own layout of
    // a block is lazy and counts one line until the block is typed into.
    const double width = std::max(1.0, inputWidth() - 2 * m_input->document()->documentMargin()
                                           - m_input->cursorWidth() - 1);
    QTextOption option;
    option.setWrapMode(m_input->wordWrapMode());
    int lines = 0;
    // Long notes are laid out only as far as the field shows them.
    for (QTextBlock b = m_input->document()->begin(); b.isValid() && lines < atMost; b = b.next()) {
        QTextLayout layout(b.text(), m_input->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        // The limit is shared by all blocks: each may add only what the earlier ones left over.
        while (lines + count < atMost) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        // A block that yields no line still takes up one.
        lines += std::max(1, count);
    }
    return lines;
}

// With a line limit of 3 and a line spacing of 21, five lines of text count as 3, giving 63 + 2 =
// 65; the multi-line variant then caps this at 3 * 20 = 60. Text beyond the height is scrolled
// inside the input.
int EditorTextField::inputHeight() const
{
    const int lines = std::clamp(countLines(std::max(1, m_options.lineLimit)), 1, std::max(1, m_options.lineLimit));
    int h = int(std::ceil(lines * lineHeight())) + 2;
    if (m_options.multiLine)
        h = std::min(h, m_options.lineLimit * 20);
    return h;
}

QSize EditorTextField::sizeHint() const
{
    return QSize(200, inputHeight() + int(2 * verticalPadding()));
}

void EditorTextField::relayout()
{
    const bool hasIcon = m_options.image || m_options.icon;
    const double left = padding() + (hasIcon ? kIconBox + kSpacing : 0);
    const int h = inputHeight();
    m_input->setGeometry(QRect(int(left), int(verticalPadding()), int(inputWidth()), h));
    // Setting the height causes a resize, which calls relayout() again; the comparison ends that
    // round once the height fits.
    if (height() != h + int(2 * verticalPadding())) {
        setFixedHeight(h + int(2 * verticalPadding()));
        updateGeometry();
    }
}

void EditorTextField::resizeEvent(QResizeEvent*)
{
    // A new width can wrap the text differently, so the height is worked out again too.
    relayout();
}

QRectF EditorTextField::clearGlyphRect() const
{
    return QRectF(width() - padding() - kClearBox, (height() - kClearBox) / 2, kClearBox, kClearBox);
}

void EditorTextField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintEditorFrame(p, frame, drawsBorder(), borderColor(), borderWidth(), drawsFocusFill());
    // Centred on the first line, not on the widget, so the icon stays in place as the field grows.
    // A line height of 20 puts it at 6 + 2 + 1 = 9.
    const double iconTop = verticalPadding() + (lineHeight() - kIconBox) / 2 + 1;
    const QRectF iconRect(padding(), iconTop, kIconBox, kIconBox);
    if (m_options.image) {
        p.setOpacity(iconOpacity());
        p.drawPixmap(iconRect, Assets::pixmap(*m_options.image, QSize(16, 16), devicePixelRatioF()),
                     QRectF(0, 0, 16 * devicePixelRatioF(), 16 * devicePixelRatioF()));
        // Restored so that the clear glyph isn't faded along with the icon.
        p.setOpacity(1);
    } else if (m_options.icon) {
        p.setOpacity(iconOpacity());
        Paint::symbol(p, iconRect, *m_options.icon, font(), iconColor());
        p.setOpacity(1);
    }
    if (clearGlyphVisible())
        Paint::symbol(p, clearGlyphRect(), QStringLiteral("xmark"), font(), Theme::customLightGray());
}

void EditorTextField::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void EditorTextField::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

// The input's geometry leaves the glyph's area free, so a release there reaches this widget. The
// text isn't touched here; emptying it is up to onClear.
void EditorTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (clearGlyphVisible() && clearGlyphRect().contains(event->position()) && m_options.onClear)
        m_options.onClear();
}

// The options are adjusted before the base constructor runs, because it already reads them for the
// font, palette and height. A line limit below 1 is raised, as the cap of 20 per line would
// otherwise give the input no height.
EditorTextEditor::EditorTextEditor(Options options, QWidget* parent)
    : EditorTextField(
          [&options] {
              options.multiLine = true;
              options.lineLimit = std::max(1, options.lineLimit);
              options.textFieldState = TextFieldState::normal;
              return std::move(options);
          }(),
          parent)
{
}
