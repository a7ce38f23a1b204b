/*
 * Lists the projects a task can be moved to and reports the one clicked. The constructor only sets
 * up the column and an observer, and rebuild makes the whole list anew from the store's state. A
 * click sends the project's id to the store, and the mark moves when the changed state leads to
 * the next rebuild.
 */
#include "Tasks/Editor/ProjectSelectionView.h"

#include "Components/Buttons/PickerButton.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/ProjectColor.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

ProjectSelectionView::ProjectSelectionView(arch::Store<ProjectSelectionFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(6, 6, 6, 6);
    m_column->setSpacing(2);
    setAccessibleName(tr("Project"));
    m_store.observe(
        this,
        [](const ProjectSelectionFeature::State& s) {
            return std::make_tuple(*s.allAreas, *s.allProjects, s.selectedProjectID);
        },
        [this](const auto&) { rebuild(); });
}

void ProjectSelectionView::rebuild()
{

    // Both lists are emptied before the widgets go, as m_rows would otherwise keep pointers to
    // deleted buttons. add fills them together, so the same position in each means the same
    // project.
    m_rows.clear();
    m_ids.clear();
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& state = m_store.state();
    auto add = [&](const Project& project) {
        const QColor color = Theme::projectColor(project);
        const QString id = project.id;
        // An untitled project is offered by the name the sidebar gives it, not as a blank row.
        const QString title = project.title.trimmed().isEmpty() ? tr("New Project") : project.title;
        auto* row = new PickerButton(VelButtonStyle::secondary, SymbolIcons::pixmap(project.icon, color, 12), color,
                                     title, std::nullopt, std::nullopt, id == state.selectedProjectID,
                                     [this, id] {
                                         m_store.send(ProjectSelectionFeature::ProjectSelectionButtonAction{id});
                                     },
                                     this);
        row->setAccessibleName(title);
        m_column->addWidget(row);
        m_rows.append(row);
        m_ids.append(id);
    };
    const auto projects = state.allProjects->toList();
    // Takes the list by value, so sorting leaves the shared array as it is. Indexes 2, 0, 1 come
    // out as 0, 1, 2, and entries with equal indexes keep their stored order.
    auto byIndex = [](auto list) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
        return list;
    };
    // Made here, not looked up: the inbox is offered whatever the store has loaded.
    Project inbox;
    inbox.areaID = QStringLiteral("noArea");
    inbox.color = Theme::toHexString(Theme::customGray());
    inbox.icon = QStringLiteral("tray.fill");
    inbox.id = Project::inboxID;
    inbox.internalID = Project::inboxID;
    inbox.title = tr("Inbox");
    add(inbox);
    for (const Area& area : byIndex(state.allAreas->toList())) {
        QList<Project> inArea;
        for (const Project& project : projects)
            if (project.areaID == area.id)
                inArea.append(project);
        // An area without projects gets no header.
        if (inArea.isEmpty())
            continue;
        auto* header = new QLabel(area.title.trimmed().isEmpty() ? tr("New Area") : area.title, this);
        header->setTextFormat(Qt::PlainText);
        header->setObjectName(QStringLiteral("areaHeader"));
        // Grey that reads on the popup, as the rows' titles, in line with them (their 12-point inset).
        Theme::colorText(header, [header] { return Theme::readableOn(Theme::customGray(), onDarkSurface(header)); });
        header->setContentsMargins(12, 6, 12, 2);
        m_column->addWidget(header);
        for (const Project& project : byIndex(inArea))
            add(project);
    }
    // The stretch takes up the spare height, which keeps the rows at the top. The loop above
    // removes it too, so it doesn't pile up over rebuilds.
    m_column->addStretch();
}
