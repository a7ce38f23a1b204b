/*
 * Builds the Connections page, where Google accounts are listed, added and removed and the local
 * calendar folder is shown. Each show event calls load(). It, addAccount() and removeAccount()
 * start a background task that awaits the account manager and, on success, hands the new list to
 * setAccounts(), which stores it, rebuilds the rows and emits accountsChanged. The tasks can
 * outlast the page, so they reach it through a QPointer and test that after the wait. Failures are
 * logged and shown as a warning.
 */
#include "Settings/ConnectionsSettingsView.h"

#include "Arch/BackgroundTasks.h"
#include "Platform/Error/CodedError.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Components/Lists/ListRow.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/Google/GoogleAccountManager.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Platform/Log/Log.h"
#include "Platform/Settings/TypedSettings.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Assets/Assets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

VELBIN_LOG_CATEGORY(lcConnections, "settings.ConnectionsSettingsView")

using settings::CardButton;

namespace {

QLabel* heading(QWidget* owner, const QString& text)
{
    auto* label = new QLabel(text, owner);
    // Without this QLabel guesses the format and would render a text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    settings::setTextColor(label, &Theme::customGray);
    return label;
}

} // namespace

ConnectionsSettingsView::ConnectionsSettingsView(QWidget* parent)
    : QWidget(parent)
    , m_manager(arch::dependency<GoogleAccountManagerProvider>())
    , m_tasks(arch::dependency<arch::BackgroundTasksProvider>())
    , m_mainQueue(arch::dependency<arch::MainQueueProvider>())
{
    setAccessibleName(tr("Connections"));
    settings::fillWithBackground(this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, settings::kPadding);
    page->setSpacing(16);
    page->addWidget(heading(this, tr("Calendar Integrations")));
    auto* addBlock = new QVBoxLayout;
    addBlock->setSpacing(6);
    m_add = new CardButton({CardButton::Line{tr("Add Google Calendar Account"), TextStyle::Body, std::nullopt, {}, {},
                                             false}},
                           14, this);
    m_add->setLeadingImage(Assets::pixmap(QStringLiteral("google-logo"), QSize(16, 16), devicePixelRatioF()));
    connect(m_add, &QAbstractButton::clicked, this, &ConnectionsSettingsView::addAccount);
    addBlock->addWidget(m_add);
    addBlock->addWidget(settings::platformLabel(
        tr("You can add Google accounts to sync you calendar events with the app."), true, &Theme::customGray, this));
    page->addLayout(addBlock);
    QLabel* connected = heading(this, tr("Connected Accounts"));
    connected->setContentsMargins(0, settings::kPadding, 0, 0);
    page->addWidget(connected);
    m_rowsWidget = new QWidget(this);
    m_rowsWidget->setAccessibleName(tr("Connected Accounts"));
    m_rows = new QVBoxLayout(m_rowsWidget);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    page->addWidget(m_rowsWidget);

    // The system calendars are the vdir folder's: say which one, and how to choose another.
    QLabel* local = heading(this, tr("Local Calendars"));
    local->setContentsMargins(0, settings::kPadding, 0, 0);
    page->addWidget(local);
    // The folder is read once, while the page is built, which fits the text below: a new folder
    // takes effect at the next start.
    m_folder = settings::platformLabel(arch::dependency<CalendarControlProvider>()->store->root(), false, QColor(), this);
    m_folder->setAccessibleName(tr("Local calendar folder"));
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    page->addWidget(m_folder);
    page->addWidget(settings::platformLabel(
        tr("Each sub-folder is one calendar, in the layout vdirsyncer and khal use. To read another folder, set "
           "calendarFolder in %1 and start Velbin again.")
            .arg(TypedSettings::instance().path()),
        true, &Theme::customGray, this));
    page->addStretch(1);
}

QAbstractButton* ConnectionsSettingsView::removeButton(const QString& email) const
{
    // Finds the button by the email property that renderRows() gives it; the comparison is
    // case-sensitive, and an address without a row gives nullptr.
    for (auto* button : m_rowsWidget->findChildren<QToolButton*>())
        if (button->property("email").toString() == email)
            return button;
    return nullptr;
}

// Reloads at each show event, including those the window system sends when a minimized window is
// restored, so the list follows changes made outside the page.
void ConnectionsSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void ConnectionsSettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Makes loads begun before the hide stale: load() compares the count it captured with this
    // one. A load started at count 3 has its result dropped once a hide makes it 4.
    ++m_appearance;
}

void ConnectionsSettingsView::load()
{
    // The QPointer turns null when the page is destroyed, so it must be tested again after the
    // co_await; everything else the task needs is copied out of the page first.
    const QPointer<ConnectionsSettingsView> self(this);
    const auto manager = m_manager;
    const auto clock = m_mainQueue;
    const int appearance = m_appearance;
    m_tasks->run(arch::TaskPriority::userInitiated, QStringLiteral("Load Google accounts"),
                 [self, manager, clock, appearance]() -> QCoro::Task<> {
                     try {
                         QList<GoogleAccount> accounts = co_await manager->loadAccounts();
                         if (self && self->m_appearance == appearance)
                             self->setAccounts(std::move(accounts));
                     } catch (const std::exception& error) {
                         // The check comes before the warning, so a page that was hidden or
                         // destroyed meanwhile shows and logs nothing.
                         if (!self || self->m_appearance != appearance)
                             co_return;
                         showWarning(LocalizedText("Failed to load accounts"), std::nullopt, WarningType::error, clock);
                         qCCritical(lcConnections, "Failed to load accounts: %s", error.what());
                     }
                     if (self)
                         emit self->operationEnded();
                 });
}

void ConnectionsSettingsView::addAccount()
{
    // Sign-ins do not overlap: a call made while one is pending is dropped.
    if (m_isLoading)
        return;
    setLoading(true);
    const QPointer<ConnectionsSettingsView> self(this);
    const auto manager = m_manager;
    const auto clock = m_mainQueue;
    m_tasks->run(arch::TaskPriority::userInitiated, QStringLiteral("Add Google account"),
                 [self, manager, clock]() -> QCoro::Task<> {
                     try {
                         const GoogleAccount account = co_await manager->authenticateNewAccount();
                         // Unlike in load(), a hide does not drop the result, since the account
                         // has been added by now and belongs in the list. m_accounts is read after
                         // the wait, not before, so changes made during the sign-in are kept. With
                         // accounts A and B listed, signing in to A again replaces the first entry
                         // in place, while C is added at the end.
                         if (self) {
                             // The manager replaced a stored account of the same
                             // address: so does the list.
                             QList<GoogleAccount> accounts = self->m_accounts;
                             const auto same = std::find_if(accounts.begin(), accounts.end(), [&](const GoogleAccount& a) {
                                 return a.email == account.email;
                             });
                             if (same != accounts.end())
                                 *same = account;
                             else
                                 accounts.append(account);
                             self->setAccounts(std::move(accounts));
                         }
                     } catch (const std::exception& error) {
                         // The reason ("not configured on this computer", "the
                         // sign-in page could not be opened") is the user's to read.
                         const auto* coded = dynamic_cast<const CodedError*>(&error);
                         // CodedError carries a text made for display; other exceptions fall back
                         // to what(), and an empty reason leaves the warning with its title only.
                         const QString reason = coded ? coded->localizedDescription() : QString::fromUtf8(error.what());
                         showWarning(LocalizedText("Failed to add account"),
                                     reason.isEmpty() ? std::nullopt : std::optional<LocalizedText>(LocalizedText(reason)),
                                     WarningType::error, clock);
                         qCCritical(lcConnections, "Failed to add Google account: %s", qPrintable(reason));
                     }
                     if (self) {
                         // Reached after success and failure alike: without it the button would
                         // stay disabled and addAccount() would drop each later call.
                         self->setLoading(false);
                         emit self->operationEnded();
                     }
                 });
}

void ConnectionsSettingsView::removeAccount(const QString& email)
{
    const QPointer<ConnectionsSettingsView> self(this);
    const auto manager = m_manager;
    const auto clock = m_mainQueue;
    m_tasks->run(arch::TaskPriority::userInitiated, QStringLiteral("Remove Google account"),
                 [self, manager, clock, email]() -> QCoro::Task<> {
                     try {
                         // The row goes only after the manager has removed the account; when that
                         // throws, the list is left as it was. An address that is not listed
                         // changes nothing, but the rows are still rebuilt and accountsChanged is
                         // emitted.
                         co_await manager->removeAccount(email);
                         if (self) {
                             QList<GoogleAccount> accounts = self->m_accounts;
                             accounts.removeIf([&](const GoogleAccount& a) { return a.email == email; });
                             self->setAccounts(std::move(accounts));
                         }
                     } catch (const std::exception& error) {
                         showWarning(LocalizedText("Failed to remove account"), std::nullopt, WarningType::error,
                                     clock);
                         qCCritical(lcConnections, "Failed to remove Google account: %s", error.what());
                     }
                     if (self)
                         emit self->operationEnded();
                 });
}

void ConnectionsSettingsView::setAccounts(QList<GoogleAccount> accounts)
{
    m_accounts = std::move(accounts);
    renderRows();
    // Emitted after the rebuild, so a receiver finds the new rows in place. It is sent even when
    // the new list equals the old one.
    emit accountsChanged();
}

void ConnectionsSettingsView::setLoading(bool loading)
{
    m_isLoading = loading;
    m_add->setEnabled(!loading);
    m_add->setBusy(loading);
}

void ConnectionsSettingsView::renderRows()
{
    // takeAt() hands over the layout item but not its widget, so both are released here: the item
    // at once, the widget through deleteLater(), since a plain delete could destroy a button while
    // its own clicked signal is still being handled.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const GoogleAccount& account : std::as_const(m_accounts)) {
        auto* row = new QWidget(m_rowsWidget);
        row->setAccessibleName(account.email);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* listRow = new ListRow(false, Theme::toHexString(Theme::customGray()), std::nullopt,
                                    QStringLiteral("person.crop.circle.fill"), std::nullopt, false, account.email,
                                    std::nullopt, row);
        listRow->setContentsMargins(0, 12, 0, 12);
        layout->addWidget(listRow, 1);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(QIcon(SymbolIcons::pixmap(QStringLiteral("xmark.circle.fill"), QColor(0xFF, 0x3B, 0x30), 16,
                                                  devicePixelRatioF())));
        remove->setAccessibleName(tr("Remove %1").arg(account.email));
        remove->setProperty("email", account.email);
        // The address is captured by value: account refers to an element of m_accounts, which the
        // next setAccounts() replaces.
        connect(remove, &QToolButton::clicked, this, [this, email = account.email] { removeAccount(email); });
        layout->addWidget(remove);
        layout->addSpacing(settings::kPadding);
        m_rows->addWidget(row);
    }
}
