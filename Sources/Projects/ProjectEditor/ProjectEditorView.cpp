/*
 * Builds the project sheet and keeps it in step with the store. Input from the fields, pickers and
 * delete row becomes actions; the observers set up in the constructor then bring the changed state
 * back to the widgets. The colour and icon pickers are replaced whole when their selection
 * changes, after which the Tab order is chained again. Keyboard focus travels both ways between
 * the state and FocusBinding, and the delete question is a dialog opened and closed from a state
 * flag.
 */
#include "Projects/ProjectEditor/ProjectEditorView.h"

#include "Components/Base/TabOrder.h"

#include "Components/Base/Divider.h"
#include "Components/Alert/AlertView.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/FocusBinding.h"
#include "Components/Pickers/Pickers.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/IconManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "VelCore/DesignSystem/Color.h"

#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using F = ProjectEditorFeature;

namespace {

// The quick spring goes with hovers, focus moves and picks, the settling one with the steps of a
// delete.
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kSettleSpring = arch::Animation::spring(500);

// FocusBinding works with text keys, so each field gets one. The switch has no default, which lets
// a compiler warn about an enumerator without a case; the last return serves only values outside
// the enum.
QString fieldKey(F::Field field)
{
    switch (field) {
    case F::Field::area: return QStringLiteral("area");
    case F::Field::color: return QStringLiteral("color");
    case F::Field::icon: return QStringLiteral("icon");
    case F::Field::notes: return QStringLiteral("notes");
    case F::Field::title: return QStringLiteral("title");
    }
    return {};
}

// Finds the field by trying the key of each one, so the two directions cannot disagree: "notes"
// gives Field::notes, and a key that belongs to no field gives nullopt, which means no focus. The
// list is written out and has to grow with the enum.
std::optional<F::Field> fieldOfKey(const QString& key)
{
    for (F::Field field : {F::Field::area, F::Field::color, F::Field::icon, F::Field::notes, F::Field::title})
        if (fieldKey(field) == key)
            return field;
    return std::nullopt;
}

QWidget* divider(QWidget* parent) { return new Divider(Qt::Horizontal, 1.0, parent); }

// A symbol and a text in gray over the grid they name.
QWidget* labelRow(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 6, 16, 6);
    auto* icon = new QLabel(row);
    // The pixmap is drawn once, with the gray and the pixel ratio that hold when the row is built.
    icon->setPixmap(SymbolIcons::pixmap(symbol, Theme::customGray(), 14, row->devicePixelRatioF()));
    auto* label = new QLabel(text, row);
    Theme::colorText(label, &Theme::customGray);
    line->addWidget(icon);
    line->addWidget(label);
    line->addStretch();
    row->setAccessibleName(text);
    return row;
}

} // namespace

// The order matters: m_focus exists before the text fields because their options take it, and the
// fields, section layouts and delete row exist before the observers that use them.
ProjectEditorView::ProjectEditorView(arch::Store<F> store, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_dismiss(std::move(dismiss)), m_focus(new FocusBinding(this))
{
    setAccessibleName(tr("Project Details"));
    // paintEvent fills the whole background itself.
    setAutoFillBackground(false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new EditorHeader(tr("Project Details"), [this] { if (m_dismiss) m_dismiss(); }, {}, this);
    root->addWidget(m_header);
    root->addWidget(divider(this));

    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 16, 0, 16);
    content->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(8, 0, 8, 0);
    texts->setSpacing(8);
    // Submitting only clears the focused field in the state; the focusedField observer below then
    // takes the keyboard focus away.
    const auto submit = [this] { send(F::SetFocusedField{std::nullopt}); };
    EditorTextField::Options title;
    title.field = fieldKey(F::Field::title);
    title.focusState = m_focus;
    title.lineLimit = 2;
    title.placeholder = QStringLiteral("Project Title");
    title.text = m_store->title;
    title.textColor = Theme::neutral;
    title.onSubmit = submit;
    m_title = new EditorTextField(title, this);
    m_title->setAccessibleName(QStringLiteral("Project Title"));
    EditorTextField::Options notes;
    notes.field = fieldKey(F::Field::notes);
    notes.focusState = m_focus;
    notes.lineLimit = 5;
    notes.multiLine = true;
    notes.placeholder = QStringLiteral("Description");
    notes.text = m_store->notes;
    notes.textColor = Theme::neutral;
    notes.onSubmit = submit;
    // The multi-line editor is kept through an EditorTextField pointer, so both texts share the
    // same signals and calls.
    m_notes = new EditorTextEditor(notes, this);
    m_notes->setAccessibleName(QStringLiteral("Description"));
    texts->addWidget(m_title);
    texts->addWidget(m_notes);
    content->addLayout(texts);
    content->addWidget(divider(this));
    // Sent straight to the store, without the spring that send() adds. Every edit becomes a
    // binding, and the reducer saves on each one.
    connect(m_title, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, title, text)); });
    connect(m_notes, &EditorTextField::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(F::State, notes, text)); });

    // Holds just the label for now; rebuildColors adds the picker beneath it.
    m_colorSection = new QVBoxLayout;
    m_colorSection->setSpacing(4);
    m_colorSection->addWidget(labelRow(QStringLiteral("camera.filters"), tr("Color"), this));
    content->addLayout(m_colorSection);
    content->addWidget(divider(this));
    m_iconSection = new QVBoxLayout;
    m_iconSection->setSpacing(4);
    m_iconSection->addWidget(labelRow(QStringLiteral("face.smiling"), tr("Icon"), this));
    content->addLayout(m_iconSection);
    root->addLayout(content);
    root->addWidget(divider(this));

    // The row does not colour itself on hover: it reports the pointer, the state changes, and the
    // isHoveringDelete observer calls setHovering.
    m_delete = new DeleteRow([this](bool hover) { send(F::DeleteButtonHovered{hover}); },
                             [this] { send(F::DeleteButtonTapped{}, true); }, this);
    auto* deleteLine = new QHBoxLayout;
    deleteLine->setContentsMargins(8, 16, 8, 16);
    deleteLine->addWidget(m_delete);
    root->addLayout(deleteLine);
    root->addStretch();

    // The state's focus moves the keyboard's; a field the user enters is told to the state.
    connect(m_focus, &FocusBinding::valueChanged, this, [this](const QString& value) {
        // Sending only on a difference ends the loop between the two sides. If the state has title
        // and the user enters the notes, "notes" differs and is sent; the state's change then sets
        // "notes" on the binding again, and this time both are equal.
        const std::optional<F::Field> field = fieldOfKey(value);
        if (m_store->focusedField != field)
            send(F::SetFocusedField{field});
    });
    m_store.onChange(this, [](const F::State& s) { return s.focusedField; },
                     [this](const std::optional<F::Field>& field) { m_focus->setValue(field ? fieldKey(*field) : QString()); });
    // A picker takes its selection when it is constructed, so a new colour means a new picker.
    // rebuildColors is called from nowhere else, so the first picker comes from here too.
    m_store.observe(this, [](const F::State& s) { return s.selectedColor; }, [this](const QString&) { rebuildColors(); });
    m_store.observe(this, [](const F::State& s) { return s.selectedIcon; },
                    [this](const std::optional<QString>&) { rebuildIcons(); });
    // A focused field is left alone, as its own typing is the source of the change. The text
    // comparison spares the other one a needless setText.
    m_store.observe(this, [](const F::State& s) { return std::make_pair(s.title, s.notes); }, [this](const auto&) {
        if (!m_title->isFocused() && m_title->text() != m_store->title)
            m_title->setText(m_store->title);
        if (!m_notes->isFocused() && m_notes->text() != m_store->notes)
            m_notes->setText(m_store->notes);
    });
    m_store.observe(this, [](const F::State& s) { return s.isHoveringDelete; },
                    [this](bool hovering) { m_delete->setHovering(hovering); });
    // Covers both directions: the flag opens the question when it rises and closes it when it
    // falls.
    m_store.onChange(this, [](const F::State& s) { return s.showDeleteConfirmation; },
                     [this](bool) { refreshConfirmation(); });
    m_store.onChange(this, [](const F::State& s) { return s.isDeleted; }, [this](bool deleted) {
        if (deleted && m_dismiss)
            m_dismiss();
    });
}

// Sends with the quick spring unless settle is true.
void ProjectEditorView::send(F::Action action, bool settle)
{
    m_store.send(std::move(action), settle ? kSettleSpring : kQuickSpring);
}

void ProjectEditorView::showEvent(QShowEvent* event)
{
    // A widget gets this event again each time it is hidden and shown, but the focus is placed
    // only the first time, so it is not taken from the user later.
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // A project without a title opens with the cursor in the title.
    if (m_store->title.isEmpty())
        send(F::SetFocusedField{F::Field::title});
}

void ProjectEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::customBackground());
}

void ProjectEditorView::rebuildColors()
{
    // The old picker may be the caller: a tap runs its callback, the store changes and the
    // observer lands here. Deleting it at once would destroy an object whose handler is still
    // running, so it goes when control is back in the event loop.
    if (m_colors)
        m_colors->deleteLater();
    m_colors = new ColorPicker(Color::appColorsList(), m_store->selectedColor,
                               [this](const QString& color) { send(F::ColorTapped{color}); }, this);
    m_colors->setAccessibleName(tr("Color"));
    m_colorSection->addWidget(m_colors);
    // A new widget joins the end of the Tab chain, behind the delete row, so the chain is set
    // again.
    orderTabs();
}

void ProjectEditorView::rebuildIcons()
{
    // Deferred for the same reason as the colour picker: an icon's tap can lead here.
    if (m_icons)
        m_icons->deleteLater();
    // A project without an icon passes an empty string as the selection.
    m_icons = new IconPicker(IconManager::icons(), m_store->selectedIcon.value_or(QString()),
                             [this](const QString& icon) { send(F::IconTapped{icon}); }, this);
    m_icons->setAccessibleName(tr("Icon"));
    m_icons->setContentsMargins(16, 0, 16, 0);
    m_iconSection->addWidget(m_icons);
    orderTabs();
}

void ProjectEditorView::orderTabs()
{
    // The pickers are made anew after the rest: Tab takes them in the order they are drawn, the
    // colours and the icons after the notes and before "Delete Project".
    if (!m_notes || !m_delete)
        return;
    // The widget that takes the keyboard may be a child of the notes editor. The last child that
    // accepts Tab becomes the anchor, and the editor itself serves when there is none.
    QWidget* anchor = m_notes;
    for (QWidget* part : m_notes->findChildren<QWidget*>())
        if (part->focusPolicy() & Qt::TabFocus)
            anchor = part;
    QList<QWidget*> stops;
    // One picker can still be null, because each is made by its own observer. When the colours are
    // built first, the stops are the colours and the delete row; building the icons calls this
    // again with both.
    for (QWidget* picker : {static_cast<QWidget*>(m_colors), static_cast<QWidget*>(m_icons)}) {
        if (!picker)
            continue;
        // A policy such as Qt::StrongFocus contains the TabFocus bit, so the test masks it instead
        // of comparing.
        if (picker->focusPolicy() & Qt::TabFocus)
            stops.append(picker);
        for (QWidget* part : picker->findChildren<QWidget*>())
            if (part->focusPolicy() & Qt::TabFocus)
                stops.append(part);
    }
    stops.append(m_delete);
    TabOrder::chainAfter(anchor, stops);
}

void ProjectEditorView::refreshConfirmation()
{
    // This branch also runs after "Delete" was chosen, since the reducer lowers the flag before it
    // removes the project.
    if (!m_store->showDeleteConfirmation) {
        if (QDialog* open = m_confirmation) {
            m_confirmation = nullptr; // it is deleted later; a new question gets a new dialog
            open->close();
        }
        return;
    }
    // A question that is already open is kept, so no second dialog is stacked over it.
    if (m_confirmation)
        return;
    // The button touches neither the dialog nor the store's data: its action lowers the flag, and
    // that change closes the dialog.
    AlertAction remove{tr("Delete"), AlertActionStyle::destructive,
                       [this] { send(F::DeleteConfirmationButtonTapped{}, true); }};
    auto* alert = new AlertView(tr("Delete this project?"),
                                tr("Its sections and tasks are deleted with it. This cannot be undone."), remove,
                                [this] { m_store.send(VEL_BINDING(F::State, showDeleteConfirmation, false)); });
    m_confirmation = AlertView::present(alert, this);
    // Closing the dialog any other way is a cancel too.
    connect(m_confirmation, &QDialog::finished, this, [this] {
        if (m_store->showDeleteConfirmation)
            m_store.send(VEL_BINDING(F::State, showDeleteConfirmation, false));
    });
}

ProjectEditorView::DeleteRow::DeleteRow(std::function<void(bool)> onHover, std::function<void()> onClick,
                                        QWidget* parent)
    : QWidget(parent), m_onHover(std::move(onHover)), m_onClick(std::move(onClick))
{
    // StrongFocus accepts both Tab and clicks; orderTabs and the key handling below need the row
    // to take the focus.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Delete Project"));
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    setFont(font);
}

void ProjectEditorView::DeleteRow::setHovering(bool hovering)
{
    // Repaints only on a real change.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

QColor ProjectEditorView::DeleteRow::foreground() const
{
    return m_hovering ? Theme::customRed() : Theme::customGray();
}

QSize ProjectEditorView::DeleteRow::sizeHint() const
{
    // The 12 is the inset of 6 above and below the text in paintEvent: a font 16 high asks for a
    // row of 28.
    return QSize(200, fontMetrics().height() + 12);
}

void ProjectEditorView::DeleteRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        QPainterPath outline;
        // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole line inside
        // the widget. A 200 by 28 row gets an outline from 0.5 to 199.5 across and 0.5 to 27.5
        // down.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(QPen(Theme::withOpacity(Theme::customRed(), 0.35), 1));
        painter.drawPath(outline);
    }
    const QRectF content = QRectF(rect()).adjusted(8, 6, -8, -6);
    const double glyph = SymbolIcons::sizeForText(font().pointSizeF());
    // Centres the symbol vertically: in a row 28 high the centre is at 14, so a glyph of 16 starts
    // at 6.
    SymbolIcons::paint(painter, QRectF(content.left(), content.center().y() - glyph / 2, glyph, glyph),
                       QStringLiteral("xmark.bin"), foreground(), glyph);
    painter.setPen(foreground());
    painter.setFont(font());
    // The text begins 8 after the symbol; with a glyph of 16 that is 8 + 16 + 8 = 32 from the
    // row's left edge.
    painter.drawText(content.adjusted(glyph + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, tr("Delete Project"));
}

void ProjectEditorView::DeleteRow::enterEvent(QEnterEvent*)
{
    if (m_onHover)
        m_onHover(true);
}

void ProjectEditorView::DeleteRow::leaveEvent(QEvent*)
{
    if (m_onHover)
        m_onHover(false);
}

// Acts on release and only inside the row, so a press can be called off by dragging away before
// letting go.
void ProjectEditorView::DeleteRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

void ProjectEditorView::DeleteRow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_onClick) {
        m_onClick();
        return;
    }
    // Other keys go to the base class, which ignores them so that the parent can handle them,
    // Escape for instance.
    QWidget::keyPressEvent(event);
}
