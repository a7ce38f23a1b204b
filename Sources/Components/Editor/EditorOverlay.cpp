#include "Components/Editor/EditorOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

EditorOverlay* EditorOverlay::attach(QWidget* page, QWidget* editor, std::function<void()> close)
{
    return new EditorOverlay(page, editor, std::move(close));
}

EditorOverlay::EditorOverlay(QWidget* page, QWidget* editor, std::function<void()> close)
    : QObject(editor)
    , m_page(page)
    , m_editor(editor)
    , m_close(std::move(close))
{
    page->installEventFilter(this);
    editor->installEventFilter(this);
    // The control the keyboard came from into the panel: it goes back there when the panel closes.
    auto onPage = [this](QWidget* w) {
        return w && m_page && m_page->isAncestorOf(w) && w != m_editor && !m_editor->isAncestorOf(w);
    };
    if (QWidget* focus = QApplication::focusWidget(); onPage(focus))
        m_returnTo = focus;
    connect(qApp, &QApplication::focusChanged, this, [this, onPage](QWidget* old, QWidget* now) {
        if (now && (now == m_editor || m_editor->isAncestorOf(now)) && onPage(old))
            m_returnTo = old;
    });
}

EditorOverlay::~EditorOverlay()
{
    if (m_page)
        m_page->removeEventFilter(this);
}

bool EditorOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && m_editor->isVisible() && m_close) {
            m_close();
            return true;
        }
    }
    if (watched == m_editor
        && (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize))
        takeCoveredFocus();
    // Closing with the keyboard in it: the control it came from takes the keyboard back,
    // before the hidden panel would pass it to whatever comes next.
    if (watched == m_editor && event->type() == QEvent::Hide && m_returnTo && m_returnTo->isVisible()) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == m_editor || m_editor->isAncestorOf(focus)))
            m_returnTo->setFocus(Qt::OtherFocusReason);
    }
    return QObject::eventFilter(watched, event);
}

void EditorOverlay::takeCoveredFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!m_page || !m_editor->isVisible() || !focus || focus == m_editor || m_editor->isAncestorOf(focus)
        || !m_page->isAncestorOf(focus))
        return;
    // Only a control wholly under the panel: one that shows beside it keeps the keyboard.
    const QRect shown(focus->mapTo(m_page.data(), QPoint()), focus->size());
    if (!m_editor->geometry().contains(shown))
        return;
    m_returnTo = focus;
    m_editor->setFocus(Qt::OtherFocusReason);
}
