#include "Projects/ProjectFeature.h"

#include "Components/Base/NotHereYetView.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"

#include <QVBoxLayout>

namespace {
bool isBuiltInProject(const QString& id)
{
    return id == Project::inboxID || id == Project::completedID || id == Project::deletedID;
}
} // namespace

arch::Effect<ProjectFeature::Action> ProjectFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const UpdateProject&) {
                              if (isBuiltInProject(state.id)) {
                                  state.project = Project::fromBaseProjectID(state.id);
                                  return E::none();
                              }
                              // Looked up while the reducer runs and captured by value along with
                              // the id: the coroutine may resume after this call has returned,
                              // when a reference to `state` could no longer be relied on.
                              auto database = arch::dependency<SwiftDataProvider>().database;
                              return E::run([database, id = state.id](arch::Send<Action> send) -> QCoro::Task<> {
                                  try {
                                      std::optional<Project> project = co_await database->fetchProject(id);
                                      // An id the database doesn't find sends nothing, so the page
                                      // keeps the project it had.
                                      if (project)
                                          send(UpdateProjectValue{*project}, arch::Animation::spring(500));
                                  } catch (const std::exception& error) {
                                      printLine(QStringLiteral("Error updating project: %1")
                                                    .arg(QString::fromUtf8(error.what())));
                                  }
                              });
                          },
                          [&](const UpdateProjectValue& a) {
                              state.project = a.project;
                              return E::none();
                          },
                      },
                      action);
}

ProjectView::ProjectView(arch::Store<ProjectFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Read once: a later UpdateProjectValue changes the state but not this text.
    const QString title = m_store.state().project.title.isEmpty() ? tr("Project") : m_store.state().project.title;
    layout->addWidget(new NotHereYetView(title, tr("Project pages are not part of this build yet."), this));
    setAccessibleName(title);
}
