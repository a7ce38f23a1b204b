/*
 * Builds the Profile page and ties its widgets to the store in both directions. Edits, presses and
 * focus changes become actions, while observers of single state values fill the fields, lock
 * buttons and open or close the three alerts. Each alert follows a flag in the state: cancelling
 * sends that flag as false, and the observer then closes the dialog. The window is dismissed once
 * a sign-out is under way or when a deletion ends with its alert flag cleared.
 */
#include "Settings/ProfileView.h"

#include "Components/Alert/AlertView.h"
#include "Components/Base/Paint.h"
#include "Components/Controls/CheckBox.h"
#include "Components/Files/FileChooser.h"
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using settings::CardButton;
using P = ProfileFeature;

namespace {

QLineEdit* fieldRow(QWidget* owner, QVBoxLayout* into, const QString& symbol, const QString& placeholder,
                    const QString& caption, int verticalPadding)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    auto* row = new settings::CardRow(owner);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(settings::kPadding, verticalPadding, settings::kPadding, verticalPadding);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    const QFont font = customFont(TextStyle::Body, QFont::Medium);
    const double size = Paint::symbolSize(font);
    icon->setPixmap(SymbolIcons::pixmap(symbol, Theme::customGray(), size, owner->devicePixelRatioF()));
    icon->setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    layout->addWidget(icon);
    auto* field = new QLineEdit(row);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    // With no frame and no background of its own, the field shows the card behind it.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    layout->addWidget(field, 1);
    block->addWidget(row);
    // Added to the block and not to the row, so the caption stands below the card.
    block->addWidget(settings::platformLabel(caption, true, &Theme::customGray, owner));
    into->addLayout(block);
    return field;
}

QLabel* header(QWidget* owner, QVBoxLayout* page, const QString& text)
{
    QLabel* label = settings::textLabel(text, TextStyle::Callout, QFont::DemiBold, &Theme::customGray, owner);
    label->setContentsMargins(settings::kPadding, settings::kPadding, settings::kPadding, 0);
    page->addWidget(label);
    return label;
}

} // namespace

QString ProfileView::accountText(const QString& email)
{
    return tr("Signed-in as %1").arg(email);
}

ProfileView::ProfileView(arch::Store<ProfileFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    setAccessibleName(tr("Profile"));
    setWindowTitle(tr("Profile"));
    // Kept in a member as a function, which signOutExportingFirst() calls. An empty result means
    // that no folder was chosen.
    m_pickFolder = [](QWidget* parent) -> std::optional<QString> {
        return FileChooser::chooseFolder(parent, tr("Export All Data"), GeneralSettingsDatabase::defaultExportFolder());
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* page = nullptr;
    // page is null until scrollPage() sets it, so the layout calls on it have to follow.
    outer->addWidget(settings::scrollPage(this, page));
    page->setSpacing(16);
    page->setContentsMargins(0, 0, 0, settings::kPadding);

    header(this, page, tr("Name and Nickname"));
    auto* names = new QVBoxLayout;
    names->setSpacing(20);
    names->setContentsMargins(settings::kPadding, 0, settings::kPadding, 0);
    m_name = fieldRow(this, names, QStringLiteral("character.textbox"), tr("Enter your name..."),
                      tr("This name will appear on your badge"), 14);
    m_nickname = fieldRow(this, names, QStringLiteral("star.bubble"), tr("Enter your nickname..."),
                          tr("This nickname will be used throughout the app"), settings::kPadding);
    page->addLayout(names);

    header(this, page, tr("Account"));
    m_account = settings::textLabel(QString(), TextStyle::Footnote, std::nullopt, &Theme::customGray, this);
    m_account->setContentsMargins(settings::kPadding, 0, settings::kPadding, 0);
    page->addWidget(m_account);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(16);
    rows->setContentsMargins(settings::kPadding, 0, settings::kPadding, 0);
    m_signOut = new CardButton({CardButton::Line{tr("Sign-out"), TextStyle::Body, std::nullopt, {}}}, 14, this);
    m_delete = new CardButton(
        {CardButton::Line{tr("Delete account"), TextStyle::Body, std::nullopt, [] { return Theme::customRed(); }}}, 14,
        this);
    rows->addWidget(m_signOut);
    rows->addWidget(m_delete);
    page->addLayout(rows);
    page->addStretch(1);

    // textEdited comes from typing and not from setText(), so filling the fields from the store
    // does not start a save.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(P::State, userName, text)); });
    connect(m_nickname, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.send(VEL_BINDING(P::State, userNickname, text)); });
    m_name->installEventFilter(this);
    m_nickname->installEventFilter(this);
    // The outbox is sent first; the window stays until the sign-out is under
    // way or an alert asks.
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { m_store.send(P::SignOutButtonTapped{}); });
    // OutboxSent clears isSendingOutbox and raises an alert flag in one step, so both flags are up
    // to date when read here. With nothing unsent and cloud sync on, neither is set and the window
    // goes. The change to true only disables the button.
    m_store.onChange(this, [](const P::State& s) { return s.isSendingOutbox; }, [this](const bool& sending) {
        m_signOut->setEnabled(!sending);
        const P::State& s = m_store.state();
        if (!sending && !s.showSignOutAlert && !s.showUnsentChangesAlert)
            dismissWindow();
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_store.send(P::DeleteButtonTapped{}); });

    m_store.observe(this, [](const P::State& s) { return s.userName; }, [this](const QString& text) {
        // setText() moves the cursor to the end. When the user types in the middle of the name,
        // the store's echo equals the field's text and is skipped, so the cursor stays.
        if (m_name->text() != text)
            m_name->setText(text);
    });
    m_store.observe(this, [](const P::State& s) { return s.userNickname; }, [this](const QString& text) {
        if (m_nickname->text() != text)
            m_nickname->setText(text);
    });
    m_store.observe(this, [](const P::State& s) { return s.userInfo.value().email; },
                    [this](const QString& email) { m_account->setText(accountText(email)); });
    // An empty value leaves the focus where it is. Setting the focus brings eventFilter() into
    // play, but it finds the same field already stored and sends nothing.
    m_store.onChange(this, [](const P::State& s) { return s.focusedField; },
                     [this](const std::optional<P::Field>& field) {
                         if (field == P::Field::userName)
                             m_name->setFocus();
                         else if (field == P::Field::userNickname)
                             m_nickname->setFocus();
                     });
    // Passes a changed record on as an action instead of writing the fields here, because the
    // reducer holds it back while edits are being saved.
    m_store.onChange(this, [](const P::State& s) { return s.userInfo.value(); },
                     [this](const UserInfo&) { m_store.send(P::UpdateUserStrings{}); });
    // The flag is the one switch for this alert. Cancelling, or a deletion that succeeded, sets it
    // to false, and the dialog is closed from here.
    m_store.observe(this, [](const P::State& s) { return s.showAccountDeletionAlert; }, [this](const bool& shown) {
        if (shown)
            presentDeletionAlert();
        else if (m_deletionDialog)
            m_deletionDialog->close();
    });
    // The start of a deletion locks the alert's action button. Its end unlocks the button and
    // leaves it to deletionFinished() to tell how it went.
    m_store.onChange(this, [](const P::State& s) { return s.isDeletingAccount; }, [this](const bool& deleting) {
        if (m_deletionAlert)
            m_deletionAlert->actionButton()->setEnabled(!deleting);
        if (!deleting)
            deletionFinished();
    });
    m_store.observe(this, [](const P::State& s) { return s.showSignOutAlert; }, [this](const bool& shown) {
        if (shown)
            presentSignOutAlert();
        else if (m_signOutDialog)
            m_signOutDialog->close();
    });
    m_store.observe(this, [](const P::State& s) { return s.showUnsentChangesAlert; }, [this](const bool& shown) {
        if (shown)
            presentUnsentChangesAlert();
        else if (m_unsentDialog)
            m_unsentDialog->close();
    });
    // Sent after the observers are in place. The name fields of a default state are empty, and
    // this fills them from the shared record.
    m_store.send(P::UpdateUserStrings{});
}

bool ProfileView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        std::optional<P::Field> field;
        // Asks the fields who has the focus instead of going by the event. Moving from name to
        // nickname causes a FocusOut and a FocusIn, and after both the answer is userNickname.
        // With the focus elsewhere, field stays empty.
        if (m_name->hasFocus())
            field = P::Field::userName;
        else if (m_nickname->hasFocus())
            field = P::Field::userNickname;
        // Sends only on a difference, so a focus change that came from the store is not sent back
        // to it.
        if (field != m_store.state().focusedField)
            m_store.send(P::SetFocusedField{field}, arch::Animation::spring(150));
    }
    // The event is only watched: passing it on lets the fields handle their focus as usual.
    return QWidget::eventFilter(watched, event);
}

void ProfileView::dismissWindow()
{
    // A function set in m_dismissWindow takes the place of closing. Otherwise the surrounding
    // window is closed, but not when the page is itself the top-level widget.
    if (m_dismissWindow)
        m_dismissWindow();
    else if (QWidget* w = window(); w && w != this)
        w->close();
}

void ProfileView::presentDeletionAlert()
{
    // One dialog at a time: a second would replace the members through which the first is reached
    // and closed.
    if (m_deletionDialog)
        return;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_password = new QLineEdit(content);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("Password"));
    m_password->setAccessibleName(tr("Password"));
    layout->addWidget(m_password);
    m_deletionFailed = settings::platformLabel(tr("The account was not deleted."), true, &Theme::redText, content);
    // Stays hidden until deletionFinished() reports a failure; the next press of the action button
    // hides it again.
    m_deletionFailed->hide();
    layout->addWidget(m_deletionFailed);
    // A large account takes a while: how many documents are gone so far.
    m_deletionProgress = settings::platformLabel(QString(), true, &Theme::customGray, content);
    m_deletionProgress->hide();
    layout->addWidget(m_deletionProgress);
    const auto showProgress = [label = m_deletionProgress](const AccountDeletionProgress& progress) {
        if (!label)
            return;
        // A total of 0 hides the line, as there is nothing to count yet. With 12 deleted of 40 it
        // reads "12 of 40".
        label->setVisible(progress.total > 0);
        label->setText(QObject::tr("Deleting your data in the cloud: %1 of %2").arg(progress.deleted).arg(progress.total));
    };
    // The current progress is shown by hand first, then the observer follows. It is bound to the
    // label and not to the page, since each opening of the alert makes a new label.
    showProgress(SharedKey::accountDeletion().value());
    SharedKey::accountDeletion().observe(m_deletionProgress, showProgress);
    AlertAction action{tr("Delete Account"), AlertActionStyle::destructive, [this] {
                           // The password is read at the moment of the press and travels in the
                           // action; the state has no field for it.
                           const QString password = m_password ? m_password->text() : QString();
                           m_deletionFailed->hide();
                           m_store.send(P::DeleteAlertButtonTapped{password});
                       }};
    m_deletionAlert = new AlertView(tr("Important message"),
                                    tr("Enter your password to delete your account and all of its data."),
                                    std::move(action),
                                    [this] { m_store.send(VEL_BINDING(P::State, showAccountDeletionAlert, false)); },
                                    content);
    // Kept so that the observer of the flag can close the dialog and the check at the top can find
    // it.
    m_deletionDialog = AlertView::present(m_deletionAlert, this);
}

void ProfileView::deletionFinished()
{
    // The reducer clears this flag together with isDeletingAccount when the account is gone, and
    // leaves it set after a failure.
    if (!m_store.state().showAccountDeletionAlert) {
        // Deleted: the alert closed with it, then the window goes.
        dismissWindow();
        return;
    }
    // The alert is still open: an emptied field and the failure line ask for another try.
    if (m_password)
        m_password->clear();
    if (m_deletionFailed)
        m_deletionFailed->show();
}

// A checked "export first" asks for a folder; no folder chosen, no sign-out.
void ProfileView::signOutExportingFirst(QCheckBox* exportFirst)
{
    // Stays empty when the box is missing or not checked, and the reducer then signs out without
    // an export.
    std::optional<QString> folder;
    if (exportFirst && exportFirst->isChecked()) {
        folder = m_pickFolder ? m_pickFolder(this) : std::nullopt;
        // Leaves before the action is sent, so the reducer neither exports nor signs out.
        if (!folder)
            return;
    }
    // The action goes out before the window does. With a folder, the reducer exports first and
    // starts the sign-out only if that worked.
    m_store.send(P::SignOutAlertButtonTapped{folder});
    dismissWindow();
}

void ProfileView::presentSignOutAlert()
{
    if (m_signOutDialog)
        return;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_exportFirst = new CheckBox(tr("Export all data to a file first"), content);
    // Checked from the start, so pressing the button straight away asks for a folder; signing out
    // without a copy takes unchecking it.
    m_exportFirst->setChecked(true);
    layout->addWidget(m_exportFirst);
    // The box is read when the button is pressed, so its last setting counts.
    AlertAction action{tr("Sign Out"), AlertActionStyle::destructive, [this] { signOutExportingFirst(m_exportFirst); }};
    m_signOutAlert = new AlertView(
        tr("Sign out?"),
        tr("Cloud sync is off: your tasks, projects and areas are kept only on this computer and are deleted when you "
           "sign out."),
        std::move(action), [this] { m_store.send(VEL_BINDING(P::State, showSignOutAlert, false)); }, content);
    m_signOutDialog = AlertView::present(m_signOutAlert, this);
}

void ProfileView::presentUnsentChangesAlert()
{
    // One closed a moment ago may still wait for its deletion.
    if (m_unsentDialog && m_unsentDialog->isVisible())
        return;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_unsentExportFirst = new CheckBox(tr("Export all data to a file first"), content);
    m_unsentExportFirst->setChecked(true);
    layout->addWidget(m_unsentExportFirst);
    AlertAction action{tr("Sign Out Anyway"), AlertActionStyle::destructive,
                       [this] { signOutExportingFirst(m_unsentExportFirst); }};
    // Read once while the text is built. The reducer stores the count before it raises the flag,
    // so it belongs to this sign-out.
    const int unsent = m_store.state().unsentChanges;
    // -1 gives "Some changes", 1 gives "1 change" and 5 gives "5 changes". 0 needs no wording, as
    // OutboxSent raises the alert only for other values.
    const QString count = unsent < 0 ? tr("Some changes") : unsent == 1 ? tr("1 change") : tr("%1 changes").arg(unsent);
    m_unsentAlert = new AlertView(
        tr("Changes not yet sent"),
        tr("%1 could not be sent to the cloud yet. Wait and sign out when you are online again, or sign out anyway: "
           "your tasks, projects and areas are deleted from this computer, and the unsent changes are sent when you "
           "next sign in to this account.")
            .arg(count),
        std::move(action), [this] { m_store.send(VEL_BINDING(P::State, showUnsentChangesAlert, false)); }, content);
    // This is the cancel button under another name: it clears the flag and the user stays signed
    // in. A later press of Sign-out tries to send the changes again.
    m_unsentAlert->cancelButton()->setText(tr("Wait"));
    m_unsentDialog = AlertView::present(m_unsentAlert, this);
}
