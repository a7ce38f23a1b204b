#pragma once

#include "Components/Editor/EditorField.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FocusBinding;
class QLabel;
class QPlainTextEdit;

// Editor text input: optional icon, a text input that grows downwards up to
// `lineLimit` lines, an optional clear glyph, and a frame that shows hover,
// focus and error. The caller owns the text (setText / textEdited) and the
// focus (FocusBinding under `fieldKey`).
class EditorTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool clearButton = false;
        QString field;              // this field's focus key
        FocusBinding* focusState = nullptr;
        std::optional<QString> icon;  // symbol name
        std::optional<QString> image; // image asset name; wins over icon
        int lineLimit = 1;
        QString placeholder;
        QString text;
        std::function<QColor()> textColor; // read again when the scheme changes
        TextFieldState textFieldState = TextFieldState::normal;
        std::function<void()> onClear;
        std::function<void()> onSubmit;
        bool multiLine = false;     // the text editor variant
        // At most this many bytes of UTF-8 (0: no bound): what the user types
        // or pastes beyond it is left out, and limitReached() says so.
        qsizetype maximumBytes = 0;
    };

    explicit EditorTextField(Options options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setTextFieldState(TextFieldState state);
    bool isFocused() const;
    bool isHovering() const { return m_hovering; }
    bool clearGlyphVisible() const;
    QRectF clearGlyphRect() const;
    QPlainTextEdit* input() const { return m_input; }
    // Frame look, for drawing and tests.
    bool drawsBorder() const;
    double borderWidth() const;
    QColor borderColor() const;
    bool drawsFocusFill() const;
    double iconOpacity() const;
    QColor iconColor() const;

    QSize sizeHint() const override;
    // Narrow columns (the editor panel's time fields) may squeeze it.
    QSize minimumSizeHint() const override { return QSize(64, sizeHint().height()); }

signals:
    void textEdited(const QString& text);
    // The input lost the focus with a text other than the one it had when it
    // took it (a submit counts as finishing).
    void editingFinished(const QString& text);
    // An edit of the user's went past `maximumBytes`; what was over was left out.
    void limitReached();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void followFocus();
    void relayout();
    double padding() const { return m_options.multiLine ? 6 : 8; }
    double verticalPadding() const { return 6; }
    double lineHeight() const;
    int inputHeight() const;
    double inputWidth() const;
    // Takes out what goes past `maximumBytes`; true when it did.
    bool keepWithinBound();
    // Turns line breaks into spaces, unless this is the text editor.
    void keepOnOneLine();

public:
    // Lines of the text at the input's width, before the line limit.
    int lineCount() const;

private:
    // The same, counted no further than `atMost`.
    int countLines(int atMost) const;

private:

    Options m_options;
    QPlainTextEdit* m_input = nullptr;
    bool m_hovering = false;
    QString m_finishedText;
};

// The multi-line sibling: its own placeholder, the body text style, at most
// `lineLimit` × 20 points of input, no clear glyph and no error look.
class EditorTextEditor : public EditorTextField {
    Q_OBJECT
public:
    explicit EditorTextEditor(Options options, QWidget* parent = nullptr);
};
