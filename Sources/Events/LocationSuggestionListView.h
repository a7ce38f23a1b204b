#pragma once

#include "Events/LocationService.h"
#include "Events/LocationSuggestionListFeature.h"

#include "Arch/Store.h"

#include <QPointer>
#include <QWidget>

class PickerButton;
class QVBoxLayout;

// The suggestions under the location field: the typed text first, then the
// places the search finds for it. A choice is sent as `LocationSelected`.
class LocationSuggestionListView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `service`.
    LocationSuggestionListView(arch::Store<LocationSuggestionListFeature> store, LocationService* service,
                               QString search, QWidget* parent = nullptr);

    // The location text being typed; each change is searched.
    void setSearch(const QString& search);
    QString search() const { return m_search; }
    LocationService* service() const { return m_service; }
    QList<PickerButton*> rows() const { return m_rows; }

    QSize sizeHint() const override { return QSize(240, 360); }

private:
    void rebuild();
    void query();
    void choose(const LocationCompletion& completion);

    arch::Store<LocationSuggestionListFeature> m_store;
    LocationService* m_service;
    QString m_search;
    QVBoxLayout* m_column;
    QList<PickerButton*> m_rows;
};
