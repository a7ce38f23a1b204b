/*
 * Builds a scrollable list of the shared areas, projects, sections, tasks and the user record as
 * selectable plain text. The constructor sets up the scroll area once, fills it through render()
 * and then subscribes to the five shared values. A change in one of them queues another render(),
 * which empties the list and builds it anew from the current values. shownTexts() reads back the
 * labels that the last render() left under m_list.
 */
#include "Settings/DebugPageView.h"

#include "Models/SharedKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* line(QWidget* parent, const QString& text, bool footnote = false, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    // By default QLabel guesses the format, so a title such as "<b>x</b>" would lose its tags and
    // turn bold. Here it shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(footnote ? 10 : 13);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

DebugPageView::DebugPageView(QWidget* parent)
    : QWidget(parent)
    , m_allAreas(SharedKey::allAreas())
    , m_allProjects(SharedKey::allProjects())
    , m_allSections(SharedKey::allSections())
    , m_allTasks(SharedKey::allTasks())
    , m_userInfo(SharedKey::userInfo())
{
    setAccessibleName(tr("Debug"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_list->setAccessibleName(tr("Debug"));
    m_rows = new QVBoxLayout(m_list);
    scroll->setWidget(m_list);
    outer->addWidget(scroll);
    render();
    // The rebuild waits for the event loop, so it runs after the code that changed the value has
    // returned and reads value() afresh. Two changes in a row queue two rebuilds. The page is the
    // context object, so calls still queued when it is destroyed are dropped.
    const auto later = [this] { QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection); };
    m_allAreas.observe(this, [later](const auto&) { later(); });
    m_allProjects.observe(this, [later](const auto&) { later(); });
    m_allSections.observe(this, [later](const auto&) { later(); });
    m_allTasks.observe(this, [later](const auto&) { later(); });
    m_userInfo.observe(this, [later](const auto&) { later(); });
}

QStringList DebugPageView::shownTexts() const
{
    QStringList texts;
    // The search is recursive, which is needed because the labels of a row sit inside its box.
    // isHidden() tests for an explicit hide, so texts count even while the page itself is not on
    // screen.
    for (const QLabel* label : m_list->findChildren<QLabel*>())
        if (!label->isHidden())
            texts << label->text();
    return texts;
}

void DebugPageView::render()
{
    // takeAt() gives up the layout item but does not delete its widget, so both are deleted here.
    // The spacing and stretch at the end have no widget. Deleting at once, and not later, keeps
    // old labels out of shownTexts().
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    const auto header = [&](const QString& text) { m_rows->addWidget(line(m_list, text, false, true)); };
    const auto row = [&](const QString& title, const QStringList& ids) {
        auto* box = new QWidget(m_list);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(8, 2, 8, 2);
        layout->addWidget(line(box, title));
        for (const QString& id : ids)
            layout->addWidget(line(box, id, true));
        m_rows->addWidget(box);
    };
    header(tr("Areas"));
    for (const Area& area : m_allAreas.value())
        row(area.title, {tr("Area id: %1").arg(area.id)});
    header(tr("Projects"));
    for (const Project& project : m_allProjects.value())
        row(project.title, {tr("Project id: %1").arg(project.id), tr("Area id: %1").arg(project.areaID)});
    header(tr("Sections"));
    for (const ProjectSection& section : m_allSections.value())
        row(section.title, {tr("Section id: %1").arg(section.id), tr("Project id: %1").arg(section.projectID)});
    header(tr("Tasks"));
    for (const TaskDo& task : m_allTasks.value())
        row(task.title, {tr("Task id: %1").arg(task.id), tr("Project id: %1").arg(task.projectID),
                         tr("Section id: %1").arg(task.sectionID)});
    header(tr("User"));
    const UserInfo user = m_userInfo.value();
    const auto userRow = [&](const QString& label, const QString& value) {
        auto* box = new QWidget(m_list);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(8, 2, 8, 2);
        layout->addWidget(line(box, label));
        layout->addStretch(1);
        layout->addWidget(line(box, value));
        m_rows->addWidget(box);
    };
    userRow(tr("Name"), user.userName);
    userRow(tr("Nickname"), user.nickname);
    userRow(tr("ID"), user.id);
    m_rows->addSpacing(64);
    // Takes up spare height, so a short list stays at the top.
    m_rows->addStretch(1);
}
