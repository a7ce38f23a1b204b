/*
 * Handles the card's taps and builds the sheet widget that shows the site's page. A close tap
 * changes the shared flag at once and leaves the database write to an effect that awaits
 * updateNewFeaturesUserData, so the flag does not wait for storage. The sheet has no link to the
 * store: it reports its close button through the callback it was built with.
 */
#include "Today/NewFeaturesCard/NewFeaturesCardFeature.h"

#include "Components/Base/Divider.h"
#include "Components/Web/WebView.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"
#include "Today/NewFeaturesCard/NewFeaturesUserData.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

VEL_ACTION_MEMBERS(NewFeaturesCardFeature)
bool NewFeaturesCardFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(NewFeaturesCardFeature::State)

arch::Reducer<NewFeaturesCardFeature::State, NewFeaturesCardFeature::Action> NewFeaturesCardFeature::body()
{
    // bindingReducer is what applies binding actions; reduce answers them with no effect, so
    // without it in this list bound writes would be lost.
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &NewFeaturesCardFeature::reduce});
}

arch::Effect<NewFeaturesCardFeature::Action> NewFeaturesCardFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const arch::BindingAction<State>&) { return E::none(); },
                          [&](const CloseButtonTapped&) {
                              // Cleared before the version check, so the flag goes false even when
                              // the version is unknown and nothing is recorded.
                              state.showNewFeatures.withLock([](bool& show) { show = false; });
                              const QString version = runningAppVersion();
                              if (version.isEmpty())
                                  return E::none();
                              // Resolved while the action is reduced and captured by value with
                              // the version, since the effect may run after this call's locals are
                              // gone.
                              const DataManager data = arch::dependency<SwiftDataProvider>();
                              return E::run([data, version](arch::Send<Action>) -> QCoro::Task<> {
                                  co_await updateNewFeaturesUserData(data, version);
                              });
                          },
                          [&](const OrnamentTapped&) {
                              state.showSheet = true;
                              return E::none();
                          },
                      },
                      action);
}

WhatsNewView::WhatsNewView(std::function<void()> dismiss, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->addStretch(1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(QIcon(SymbolIcons::pixmap(QStringLiteral("xmark"), Theme::customGray(), 14, devicePixelRatioF())));
    close->setAccessibleName(tr("Close"));
    connect(close, &QToolButton::clicked, this, [dismiss] {
        // An empty callback is accepted; the click then does nothing.
        if (dismiss)
            dismiss();
    });
    m_close = close;
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(new Divider(Qt::Horizontal, 1.0, this));
    // Stretch 1 gives the page the height that the header and divider leave.
    layout->addWidget(new WebView(WebView::productSite().toString() + QStringLiteral("/whats-new"), this), 1);
    setAccessibleName(tr("What's New"));
}
