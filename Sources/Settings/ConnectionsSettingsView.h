#pragma once

#include "Data/Calendar/Google/GoogleAccount.h"

#include <QList>
#include <QWidget>

#include <memory>

class GoogleAccountManager;
class QLabel;
class QVBoxLayout;
class QAbstractButton;
namespace arch { class BackgroundTasks; class Clock; }
namespace settings { class CardButton; }

// The Connections page: the Google accounts connected for calendar access,
// their sign-in and their removal.
class ConnectionsSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsSettingsView(QWidget* parent = nullptr);

    const QList<GoogleAccount>& accounts() const { return m_accounts; }
    bool isLoading() const { return m_isLoading; }
    settings::CardButton* addButton() const { return m_add; }
    // The remove button of the row of `email`; none without such a row.
    QAbstractButton* removeButton(const QString& email) const;
    QWidget* rowsWidget() const { return m_rowsWidget; }
    // The folder the local calendars are read from, as the page shows it.
    QLabel* calendarFolderLabel() const { return m_folder; }

    void addAccount();
    void removeAccount(const QString& email);

signals:
    // After each load, add or removal has ended (tests wait for it).
    void accountsChanged();
    void operationEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void load();
    void setAccounts(QList<GoogleAccount> accounts);
    void setLoading(bool loading);
    void renderRows();

    std::shared_ptr<GoogleAccountManager> m_manager;
    std::shared_ptr<arch::BackgroundTasks> m_tasks;
    std::shared_ptr<arch::Clock> m_mainQueue;
    QList<GoogleAccount> m_accounts;
    bool m_isLoading = false;
    // Bumped when the page goes away: a load started before is dropped.
    int m_appearance = 0;
    settings::CardButton* m_add;
    QWidget* m_rowsWidget;
    QVBoxLayout* m_rows;
    QLabel* m_folder;
};
