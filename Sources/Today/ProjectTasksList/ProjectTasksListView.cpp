#include "Today/ProjectTasksList/ProjectTasksListView.h"

#include "Components/Base/AccessibleRole.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/ProjectColor.h"
#include "Style/Theme/Theme.h"
#include "Tasks/RowPaintCache.h"
#include "Tasks/TaskListView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStringBuilder>
#include <QVBoxLayout>

namespace {

constexpr int kRowInset = 4; // the rows' margin on either side

// The project's symbol, painted in its colour.
class ProjectIcon : public QWidget {
public:
    explicit ProjectIcon(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        setAccessibleName(QString()); // hidden from assistive technology: the title names the block
    }
    QString icon;
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The groups below a task that came or went move and paint again: the symbol is drawn once.
        RowPaintCache::paint(p, QPointF(0, 0), size(), u"project/" % icon % u'/' % QString::number(color.rgba(), 16),
                             [&](QPainter& painter) {
                                 painter.setRenderHint(QPainter::Antialiasing);
                                 SymbolIcons::paint(painter, QRectF(rect()), icon, color, 13);
                             });
    }
};

} // namespace

ProjectTasksListView::ProjectTasksListView(arch::Store<ProjectTasksListFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Laid out from the top at its own height: while the block waits for its new height (a task
    // came or went) the header and rows stay where they are, else they spread over the height
    // of before for a moment and every row below the header moves and moves back.
    layout->setAlignment(Qt::AlignTop);
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 8, 18, 0);
    headerRow->setSpacing(4);
    m_iconView = new ProjectIcon(header);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    applyCustomFont(m_title, TextStyle::Subheadline, QFont::DemiBold);
    headerRow->addWidget(m_iconView);
    headerRow->addWidget(m_title, 1);
    layout->addWidget(header);
    m_list = new TaskListView(true, true, {}, this);
    auto* rows = new QHBoxLayout;
    rows->setContentsMargins(kRowInset, 0, kRowInset, 0);
    rows->addWidget(m_list);
    layout->addLayout(rows);
    // It paints nothing itself: grown or shrunk, it leaves the rows it keeps as they were painted.
    setAttribute(Qt::WA_StaticContents);
    rebuild();
}

void ProjectTasksListView::setStore(arch::Store<ProjectTasksListFeature> store)
{
    const bool same = store.state() == m_store.state();
    m_store = std::move(store);
    if (!same)
        rebuild();
}

void ProjectTasksListView::colorTitle()
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, Theme::readable(headerColor()));
    m_title->setPalette(palette);
}

void ProjectTasksListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_title)
        colorTitle();
}

QColor ProjectTasksListView::headerColor() const
{
    return Theme::projectColor(m_store.state().project);
}

void ProjectTasksListView::rebuild()
{
    const ProjectTasksListFeature::State& s = m_store.state();
    auto* icon = static_cast<ProjectIcon*>(m_iconView);
    // Painted again only when it changed: the block takes a new state at each write of its tasks.
    const QColor color = headerColor();
    if (icon->icon != s.project.icon || icon->color != color) {
        icon->icon = s.project.icon;
        icon->color = color;
        icon->update();
    }
    m_title->setText(s.project.title);
    colorTitle();
    AccessibleRole::setName(m_title, tr("Project: ") + s.project.title);
    AccessibleRole::setName(m_list, tr("Tasks in ") + s.project.title);

    m_list->setTasks(s.tasks.toList());
}
