#pragma once

#include "Data/LocalStore/Database/ModelActorDatabase.h"

#include <memory>
#include <vector>

// The store's connections that only read, each used by one thread at a time
// inside one job of the worker.
struct ModelActorDatabase::Readers {
    std::vector<std::unique_ptr<sql::Connection>> connections;
};
