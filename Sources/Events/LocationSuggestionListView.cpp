/*
 * Shows a column of buttons: the typed text first, then one for each completion the service holds.
 * A new search text goes to the completer, and its results come back through completionsChanged,
 * which rebuilds the whole column. Clicking the first row sends a location with just a title,
 * while a suggestion is first resolved to a map item.
 */
#include "Events/LocationSuggestionListView.h"

#include "Components/Buttons/PickerButton.h"
#include "Style/Theme/Theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

LocationSuggestionListView::LocationSuggestionListView(arch::Store<LocationSuggestionListFeature> store,
                                                       LocationService* service, QString search, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_service(service), m_search(std::move(search))
{
    // As a child of the view the service is deleted with it, so the caller must neither delete it
    // nor use it for longer.
    m_service->setParent(this);
    setAccessibleName(tr("Location suggestions"));
    setFixedSize(240, 360);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(4);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Connected before the first query, so that no update it brings is missed.
    connect(m_service, &LocationService::completionsChanged, this, &LocationSuggestionListView::rebuild);
    m_service->completer().setResultTypes(LocationCompleter::addressAndPointOfInterest);
    // The text the list opens with is searched too: it is the first character
    // typed into an empty field, which would otherwise never be looked up.
    query();
    // Shows the typed row at once, without waiting for an answer from the service.
    rebuild();
}

void LocationSuggestionListView::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    query();
    // The typed row holds a copy of the text, so it must be replaced even when the completions
    // have not changed.
    rebuild();
}

void LocationSuggestionListView::query()
{
    m_service->completer().setResultTypes(LocationCompleter::addressAndPointOfInterest);
    m_service->completer().setQueryFragment(m_search);
}

void LocationSuggestionListView::rebuild()
{
    // Cleared first, so that the list keeps no pointers to buttons about to be deleted.
    m_rows.clear();
    // takeAt hands over ownership of the item, which is therefore deleted below; the stretch at
    // the end is an item without a widget.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // A rebuild may be set off from a button's own click handler, so the button is deleted
            // later by the event loop and hidden until then.
            widget->deleteLater();
        }
        delete item;
    }
    QWidget* content = m_column->parentWidget();
    // The click handler captures this copy and so sends the text its row shows.
    const QString typed = m_search;
    auto* typedRow = new PickerButton(VelButtonStyle::primary, std::nullopt, Theme::customGray(), typed, std::nullopt,
                                      std::nullopt, false,
                                      [this, typed] {
                                          m_store.send(LocationSuggestionListFeature::LocationSelected{
                                              StructuredLocation::withTitle(typed)});
                                      },
                                      content);
    typedRow->setAccessibleName(typed);
    m_column->addWidget(typedRow);
    m_rows << typedRow;
    for (const LocationSearchCompletions& suggestion : m_service->completions()) {
        // Copied because the handler outlives this loop, and a reference into the service's list
        // could dangle after the next update.
        const LocationCompletion completion = suggestion.completion;
        auto* row = new PickerButton(VelButtonStyle::primary, std::nullopt, Theme::customGray(), suggestion.title,
                                     std::nullopt, suggestion.subTitle, false, [this, completion] { choose(completion); },
                                     content);
        row->setAccessibleName(suggestion.title);
        row->setAccessibleDescription(suggestion.subTitle);
        m_column->addWidget(row);
        m_rows << row;
    }
    m_column->addStretch();
}

void LocationSuggestionListView::choose(const LocationCompletion& completion)
{
    // A suggestion without a position gives no item; then a line is printed, no action is sent and
    // the list stays as it is.
    const std::optional<MapItem> item = LocationService::resolve(completion);
    if (!item) {
        std::printf("No map item found\n");
        std::fflush(stdout);
        return;
    }
    m_store.send(LocationSuggestionListFeature::LocationSelected{StructuredLocation::withMapItem(*item)});
}
