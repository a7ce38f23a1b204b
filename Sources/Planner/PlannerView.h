#pragma once

#include "Arch/Store.h"
#include "Planner/PlannerFeature.h"

#include <QWidget>

class PlannerView : public QWidget {
    Q_OBJECT
public:
    explicit PlannerView(arch::Store<PlannerFeature> store, QWidget* parent = nullptr);

private:
    arch::Store<PlannerFeature> m_store;
};
