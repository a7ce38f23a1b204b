#pragma once

#include "Arch/Clock.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "VelCore/Models/Area.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <exception>
#include <functional>
#include <memory>

// A failed area write: one error line on the given log and the banner with its title.
void reportAreaFailure(const QLoggingCategory& category, const char* logText, const char* bannerTitle,
                       const std::exception& error, const std::shared_ptr<arch::Clock>& clock);

// Reads the stored area again, changes one field of it and writes it back,
// after every save of the area started before (the area row and the area
// editor queue on the same line). An area no longer stored ends it quietly.
QCoro::Task<> saveAreaField(DataManager data, std::shared_ptr<arch::Clock> clock, QString id,
                            std::function<void(Area&)> change, const char* logText,
                            const QLoggingCategory& category);
