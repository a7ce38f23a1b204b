#pragma once

#include "Data/Cloud/TaskFirestoreClient.h"

// The cloud for benchmarks of local writes: saves that go nowhere, so the
// figures are the write, its thread hops and the screen.
class SilentTaskClient final : public TaskFirestoreClient {
public:
    QCoro::Task<> saveTask(TaskDo) override { co_return; }
    QCoro::Task<> deleteTask(QString) override { co_return; }
    QCoro::Task<QList<TaskDo>> fetchTasks() override { co_return {}; }
    QCoro::Task<> syncTasks() override { co_return; }
    QCoro::Task<> addListener() override { co_return; }
    void removeListener() override {}
};
