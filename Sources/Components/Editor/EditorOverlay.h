#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Keeps the keyboard with an editor panel laid over a page. While the panel is
// open, an Escape that nothing on the page took closes it, and a focus the panel
// covers moves into it. A panel closed with the keyboard in it gives the keyboard
// back to the control it was opened from.
class EditorOverlay : public QObject {
    Q_OBJECT
public:
    // Lives as long as `editor`, a child of `page`.
    static EditorOverlay* attach(QWidget* page, QWidget* editor, std::function<void()> close);
    ~EditorOverlay() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorOverlay(QWidget* page, QWidget* editor, std::function<void()> close);
    void takeCoveredFocus();

    QPointer<QWidget> m_page;
    QWidget* m_editor;
    std::function<void()> m_close;
    QPointer<QWidget> m_returnTo;
};
