#pragma once

#include "Data/LocalStore/Stores/DataManager.h"
#include "VelCore/Models/Project.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Writes to one stored project from the project page and the project editor.
// Each save re-reads the stored project, changes only its own fields and
// writes it back, after every save of the project started before it, so an
// earlier keystroke never lands after a later one and no save writes back
// another's old fields.
namespace ProjectSaves {

// Ends silently when the project is not stored or is a built-in list.
// The store's errors are thrown.
QCoro::Task<> save(DataManager data, QString id, std::function<void(Project&)> change);
// The stored project once every save started before has ended.
QCoro::Task<std::optional<Project>> fetch(DataManager data, QString id);
// Deletes the project (with its sections and tasks) after the saves started before.
QCoro::Task<> remove(DataManager data, QString id);

} // namespace ProjectSaves
