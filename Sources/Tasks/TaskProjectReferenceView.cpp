/*
 * Fills one chip with the icon and title of the project that beforeDoneProjectID names, when
 * projectID is "completed" or "deleted", and hides the whole widget for other tasks or when no
 * such project is found.
 */
#include "Tasks/TaskProjectReferenceView.h"

#include "Models/SharedKeys.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskChip.h"

#include <QHBoxLayout>

TaskProjectReferenceView::TaskProjectReferenceView(QWidget* parent) : QWidget(parent), m_chip(new TaskChip(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_chip);
    row->addStretch();
    applyCustomFont(m_chip, TextStyle::Footnote, QFont::Medium);
}

void TaskProjectReferenceView::setTask(const TaskDo& task)
{
    const Project* project = nullptr;
    // The list is kept in a local because the pointer taken from it below is used until the chip
    // is set.
    const auto projects = SharedKey::allProjects().value();
    if (task.projectID == QLatin1String("completed") || task.projectID == QLatin1String("deleted"))
        project = projects.byId(task.beforeDoneProjectID);
    if (project)
        m_chip->set(project->icon, project->title, QString(), Theme::hintText());
    else
        m_chip->set(QString(), QString(), QString(), Theme::hintText());
    setVisible(project != nullptr);
}

QString TaskProjectReferenceView::text() const
{
    return isHidden() ? QString() : m_chip->text();
}
