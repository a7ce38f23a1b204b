/*
 * Declares the project sheet's widget and its delete row. The view holds the store and one dismiss
 * callback, run when the sheet is closed from its header or its project has been deleted. Its
 * widgets are reachable through read-only accessors, while changes go through the store and return
 * by observers.
 */
#pragma once

#include "Arch/Store.h"
#include "Projects/ProjectEditor/ProjectEditorFeature.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class ColorPicker;
class EditorHeader;
class EditorTextField;
class FocusBinding;
class IconPicker;
class QVBoxLayout;

// The "Project Details" sheet: title and description fields, the colour and
// icon grids and the delete row, which asks before it deletes. The keyboard
// focus and the state's focused field follow each other.
class ProjectEditorView : public QWidget {
    Q_OBJECT
public:
    // Only named here, as the view needs no more than a pointer; its definition follows the
    // view's.
    class DeleteRow;

    // dismiss may be empty; it is tested before each call.
    ProjectEditorView(arch::Store<ProjectEditorFeature> store, std::function<void()> dismiss,
                      QWidget* parent = nullptr);
    const arch::Store<ProjectEditorFeature>& store() const { return m_store; }
    EditorHeader* header() const { return m_header; }
    EditorTextField* titleField() const { return m_title; }
    EditorTextField* notesField() const { return m_notes; }
    // Do not keep this pointer or the icon picker's: a changed selection replaces the widget and
    // deletes the old one.
    ColorPicker* colorPicker() const { return m_colors; }
    IconPicker* iconPicker() const { return m_icons; }
    DeleteRow* deleteRow() const { return m_delete; }
    // Null while no question is open.
    QDialog* confirmation() const { return m_confirmation; }
    FocusBinding* focus() const { return m_focus; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildColors();
    void rebuildIcons();
    // Must run after either picker is replaced.
    void orderTabs();
    void refreshConfirmation();
    void send(ProjectEditorFeature::Action action, bool settle = false);

    arch::Store<ProjectEditorFeature> m_store;
    std::function<void()> m_dismiss;
    FocusBinding* m_focus;
    EditorHeader* m_header;
    EditorTextField* m_title;
    EditorTextField* m_notes;
    QVBoxLayout* m_colorSection;
    QVBoxLayout* m_iconSection;
    // Null until the first rebuild, which orderTabs allows for.
    ColorPicker* m_colors = nullptr;
    IconPicker* m_icons = nullptr;
    DeleteRow* m_delete;
    // A QPointer turns null by itself when the dialog is destroyed, so a dialog that is gone never
    // blocks the next question.
    QPointer<QDialog> m_confirmation;
    // Set on the first show, so that later ones leave the focus alone.
    bool m_appeared = false;
};

// "Delete Project": gray, red with a faint red outline while hovered.
class ProjectEditorView::DeleteRow : public QWidget {
    Q_OBJECT
public:
    // Either callback may be empty; the row then ignores that input.
    DeleteRow(std::function<void(bool)> onHover, std::function<void()> onClick, QWidget* parent = nullptr);
    // Called by the view from the state; the row's own mouse events only report.
    void setHovering(bool hovering);
    bool isHovering() const { return m_hovering; }
    QColor foreground() const;
    // Reads the same flag as foreground(), so the red and the outline come and go together.
    bool drawsOutline() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(bool)> m_onHover;
    std::function<void()> m_onClick;
    bool m_hovering = false;
};
