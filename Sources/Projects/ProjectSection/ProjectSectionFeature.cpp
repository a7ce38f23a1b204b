#include "Projects/ProjectSection/ProjectSectionFeature.h"

arch::Effect<ProjectSectionFeature::Action> ProjectSectionFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const OnAppear&) { return E::none(); },
                      },
                      action);
}

QList<TaskDo> ProjectSectionFeature::tasks(const State& state)
{
    QList<TaskDo> out;
    for (const TaskDo& task : state.allTasks.value())
        if (task.projectID == state.projectID && task.sectionID == state.id)
            out.append(task);
    std::stable_sort(out.begin(), out.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    return out;
}
