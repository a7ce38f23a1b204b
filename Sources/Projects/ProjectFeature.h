#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "VelCore/Models/Project.h"

#include <QWidget>

#include <variant>

// A project's page. This build keeps the page's project in step with the
// store; the page's lists and editors come with the project page.
struct ProjectFeature {
    struct State {
        QString id;
        Project project;
        bool showProjectEditorSheet = false;

        State() = default;
        explicit State(const Project& project) : id(project.id), project(project) {}
        State(QString id, Project project, bool showProjectEditorSheet)
            : id(std::move(id)), project(std::move(project)), showProjectEditorSheet(showProjectEditorSheet)
        {
        }
        bool operator==(const State&) const = default;
        VEL_FIELDS(id, project, showProjectEditorSheet)
    };
    // Re-reads the page's project by the page's id.
    struct UpdateProject {
        bool operator==(const UpdateProject&) const = default;
    };
    struct UpdateProjectValue {
        Project project;
        bool operator==(const UpdateProjectValue&) const = default;
        VEL_FIELDS(project)
    };
    using Action = std::variant<UpdateProject, UpdateProjectValue>;

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

class ProjectView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectView(arch::Store<ProjectFeature> store, QWidget* parent = nullptr);
    const arch::Store<ProjectFeature>& store() const { return m_store; }

private:
    arch::Store<ProjectFeature> m_store;
};
