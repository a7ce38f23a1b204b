#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <QList>

class QAbstractButton;
class QAction;
class QWidget;

// The keyboard shortcuts of one window: one window-level QAction per key
// sequence, however many buttons of the window stand for it. The action is
// enabled while one of its buttons is shown and enabled, and presses the first
// such button.
class WindowShortcuts : public QObject {
    Q_OBJECT
public:
    // The window's set, made on first use.
    static WindowShortcuts& of(QWidget* window);
    // Binds the button to the sequence in the button's window (the window is
    // looked up when the button is shown, so a button may be bound before it
    // has one).
    static void bind(QAbstractButton* button, const QKeySequence& sequence);

    QAction* action(const QKeySequence& sequence) const;
    QList<QAction*> actions() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowShortcuts(QWidget* window);
    struct Binding {
        QKeySequence sequence;
        QAction* action = nullptr;
        QList<QPointer<QAbstractButton>> buttons;
    };
    void add(QAbstractButton* button, const QKeySequence& sequence);
    void refresh();
    QAbstractButton* target(const Binding& binding) const;

    QWidget* m_window;
    QList<Binding> m_bindings;
};
