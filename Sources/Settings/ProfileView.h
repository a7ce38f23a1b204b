/*
 * Declares a page widget built on a ProfileFeature store, with plain pointers to its own fields
 * and buttons and guarded pointers to three dialogs: deletion, sign-out and unsent changes. The
 * accessors return raw pointers, and those read from a guarded pointer can be null. Choosing an
 * export folder and closing the window go through replaceable callbacks.
 */
#pragma once

#include "Arch/Store.h"
#include "Components/Alert/AlertView.h"
#include "Settings/ProfileFeature.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace settings { class CardButton; }

// The Profile page: name and nickname, the signed-in account, sign-out and
// account deletion, each confirmed where it would lose something.
class ProfileView : public QWidget {
    Q_OBJECT
public:
    explicit ProfileView(arch::Store<ProfileFeature> store, QWidget* parent = nullptr);

    // Asks where the export before a sign-out goes; none when the user cancelled.
    using FolderPicker = std::function<std::optional<QString>(QWidget* parent)>;
    // Replaces the former picker. An empty std::function throws when called, so pass a callable
    // one.
    void setFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }
    // Closes the settings window (the window the page is in by default).
    void setDismissWindow(std::function<void()> dismiss) { m_dismissWindow = std::move(dismiss); }

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* nicknameField() const { return m_nickname; }
    QLabel* accountLine() const { return m_account; }
    settings::CardButton* signOutButton() const { return m_signOut; }
    settings::CardButton* deleteButton() const { return m_delete; }
    // Null while no such alert exists, as with the other accessors that read a QPointer. Ask again
    // rather than keeping the result, which can dangle once the dialog is destroyed.
    AlertView* deletionAlert() const { return m_deletionAlert; }
    QLineEdit* deletionPasswordField() const { return m_password; }
    QLabel* deletionFailedLabel() const { return m_deletionFailed; }
    QLabel* deletionProgressLabel() const { return m_deletionProgress; }
    AlertView* signOutAlert() const { return m_signOutAlert; }
    QCheckBox* exportFirstToggle() const { return m_exportFirst; }
    AlertView* unsentChangesAlert() const { return m_unsentAlert; }
    QCheckBox* unsentExportFirstToggle() const { return m_unsentExportFirst; }

    // Static, so the text can be had from an email alone, without a page or store.
    static QString accountText(const QString& email);

protected:
    // Sees only the events of objects on which this page was installed as a filter; returning true
    // would keep an event from its target.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentDeletionAlert();
    void presentSignOutAlert();
    void presentUnsentChangesAlert();
    void signOutExportingFirst(QCheckBox* exportFirst);
    void deletionFinished();
    void dismissWindow();

    arch::Store<ProfileFeature> m_store;
    QLineEdit* m_name;
    QLineEdit* m_nickname;
    QLabel* m_account;
    settings::CardButton* m_signOut;
    settings::CardButton* m_delete;
    // A QPointer starts null and turns null again when Qt destroys its object, so the members from
    // here to m_unsentExportFirst can outlast their dialogs without dangling.
    QPointer<AlertView> m_deletionAlert;
    QPointer<QDialog> m_deletionDialog;
    QPointer<QLineEdit> m_password;
    QPointer<QLabel> m_deletionFailed;
    QPointer<QLabel> m_deletionProgress;
    QPointer<AlertView> m_signOutAlert;
    QPointer<QDialog> m_signOutDialog;
    QPointer<QCheckBox> m_exportFirst;
    QPointer<AlertView> m_unsentAlert;
    QPointer<QDialog> m_unsentDialog;
    QPointer<QCheckBox> m_unsentExportFirst;
    FolderPicker m_pickFolder;
    std::function<void()> m_dismissWindow;
};
