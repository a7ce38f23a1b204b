#pragma once

#include "VelCore/Date.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/TaskDo.h"

#include <QList>

#include <functional>

// The project a new user finds after onboarding, with its six sample tasks.
struct TutorialProject {
    Project project;
    QList<TaskDo> tasks;

    bool operator==(const TutorialProject&) const = default;

    static TutorialProject make(const std::function<QString()>& uuid, Date now);
    // The text of a catalog key of the tutorial ("tutorialProjectNotes",
    // "tutorialTask0Notes" … "tutorialTask5Notes") in the current language.
    static QString text(const char* key);
};
