/*
 * Runs the onboarding flow as one view over a store: a screen for the current stage fills the
 * middle, up to two buttons sit below it, and a mascot and progress bars sit above. Every store
 * change ends in render(), which replaces the screen when the stage has changed, passes the state
 * to the screen's refresh() and then brings the buttons up to date. Screens and buttons never
 * write the state; they send actions or bindings to the store, and the result comes back by the
 * same path. A press of the primary button is held as pending until a relevant part of the state
 * changes, a warning arrives or a timeout ends it, so one press does not start two flows.
 */
#include "Onboarding/OnboardingView.h"

#include "Onboarding/OnboardingComponents.h"
#include "Onboarding/PrivacyPolicyView.h"
#include "Onboarding/WelcomeAnimationView.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Animation/AnimationView.h"
#include "Components/Base/Paint.h"
#include "Components/Base/ResizableButton.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Buttons/VelButton.h"
#include "Models/SharedKeys.h"
#include "Platform/Settings/TypedSettings.h"
#include "VelCore/Crypto/CryptoUtils.h"
#include "Style/Assets/Assets.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using F = OnboardingFeature;
using S = OnboardingStage;

// Return, Enter or Space on a label that stands as one Tab stop: it opens as a click does.
bool opensLabel(QEvent* event)
{
    // The cast below is valid only for key events, so other event types have to leave here first.
    // Qt reports the main key as Key_Return and the keypad one as Key_Enter, which is why both are
    // listed.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// Qt gives the key itself back when the catalog has no entry, so a key passed here doubles as the
// wording shown in that case. Keys that are not readable as text go through catalog() instead.
QString text(const char* key)
{
    return QCoreApplication::translate(localizedTextContext, key);
}

// A key whose wording lives in the catalog: the English wording when the catalog has none.
QString catalog(const char* key, const char* english)
{
    // A missing entry is recognised by the lookup returning its own key. For example
    // "onboardingWelcomeDescription" coming back unchanged selects the English text, while
    // anything else is taken as the translation. The comparison reads the key as Latin-1, so keys
    // passed here should stay plain ASCII.
    const QString translated = QCoreApplication::translate(localizedTextContext, key);
    return translated == QLatin1String(key) ? QString::fromUtf8(english) : translated;
}

// Giving the layout its owner in the constructor also installs it as that widget's layout. The
// owner must therefore not have a layout yet, and callers must not install the result a second
// time.
QVBoxLayout* column(QWidget* owner, int spacing, QMargins margins = QMargins())
{
    auto* layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// Changes the label in place and returns the same pointer, so a call can be nested around
// styledLabel() and inside addWidget(). Ownership stays with the parent the label was created
// with.
QLabel* wrapped(QLabel* label, Qt::Alignment alignment = Qt::AlignLeft)
{
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

// The form as wide as the screen lets it be, up to its maximum width, and
// centred: aligned in the column it would shrink to what its fields ask.
QHBoxLayout* centredColumn(QWidget* form)
{
    // The horizontal policy has to be Expanding for the form to claim the width the row offers;
    // the vertical policy is kept as it was. The row is returned without a parent, so the caller
    // has to add it to a layout that will own it.
    form->setSizePolicy(QSizePolicy::Expanding, form->sizePolicy().verticalPolicy());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // With stretches of 1, 1000 and 1 the form takes practically the whole row until its maximum
    // width stops it, and the two sides then share the rest. In a row 900 wide, a form limited to
    // 400 leaves 250 on each side.
    row->addWidget(form, 1000);
    row->addStretch(1);
    return row;
}

// A labelled text field bound to one text of the state.
OnboardingField* boundField(QVBoxLayout* into, QWidget* owner, const QString& label, const QString& value,
                            std::function<void(const QString&)> onEdit)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    group->addWidget(styledLabel(label, TextStyle::Subheadline, QColor(), std::nullopt, owner));
    auto* field = new OnboardingField(label, owner);
    // The starting value is set before the connection is made, and setText() does not emit
    // textEdited in any case, so filling the field is never reported back to the store as an edit.
    field->setText(value);
    // The owner is the context object of the connection, so the callback stops with it. Callers
    // pass lambdas that capture their screen, and the owner is either that screen or a form inside
    // it.
    QObject::connect(field, &QLineEdit::textEdited, owner, std::move(onEdit));
    group->addWidget(field);
    into->addLayout(group);
    return field;
}

// ---- welcome, all set, beta ----

class WelcomeScreen : public OnboardingStageScreen {
public:
    explicit WelcomeScreen(arch::Store<F> store) : OnboardingStageScreen(std::move(store))
    {
        // Clear of the button row below, however low the window.
        auto* layout = column(this, 48, QMargins(0, 0, 0, 24));
        layout->addStretch();
        layout->addWidget(new WelcomeAnimationView(this));
        QLabel* description = wrapped(styledLabel(catalog("onboardingWelcomeDescription",
                                                          "Plan your day, keep your tasks and events in one place, "
                                                          "and look after a pet that grows with every task you "
                                                          "finish."),
                                                  TextStyle::Subheadline, &Theme::customGray, std::nullopt, this),
                                      Qt::AlignCenter);
        description->setObjectName(QStringLiteral("tagline"));
        description->setContentsMargins(48, 0, 48, 0);
        layout->addWidget(description);
        layout->addStretch();
    }
};

// Base for screens made of stacked cards. The constructor opens the column with a stretch, add()
// appends cards below it, and end() closes it with a second stretch, so the group sits in the
// vertical middle. Derived constructors call add() for their cards, then end() once.
class CardsScreen : public OnboardingStageScreen {
public:
    CardsScreen(arch::Store<F> store, int spacing) : OnboardingStageScreen(std::move(store))
    {
        m_layout = column(this, spacing, QMargins(32, 0, 32, 0));
        m_layout->addStretch();
    }
    OnboardingCardView* add(std::optional<QString> icon, std::optional<QColor> color, const QString& title,
                            std::optional<QString> description = std::nullopt)
    {
        auto* card = new OnboardingCardView(std::move(icon), color, title, std::move(description), this);
        // The column's width: the cards share their left edge, and a wrapped description gets its height.
        m_layout->insertWidget(m_layout->count(), card);
        return card;
    }
    // To be called after the last card or label: whatever is added later would land below the
    // closing stretch and pull the group off centre.
    void end() { m_layout->addStretch(); }

protected:
    QVBoxLayout* m_layout;
};

class AllSetScreen : public CardsScreen {
public:
    explicit AllSetScreen(arch::Store<F> store) : CardsScreen(std::move(store), 32)
    {
        for (const char* title : {"Nickname", "Pet Selection", "Permissions", "Privacy"})
            add(QStringLiteral("checkmark.circle.fill"), Theme::customGreen(), text(title));
        end();
    }
};

class BetaScreen : public CardsScreen {
public:
    explicit BetaScreen(arch::Store<F> store) : CardsScreen(std::move(store), 32)
    {
        add(QStringLiteral("exclamationmark.triangle"), Theme::customRed(), text("Beta testing warning"),
            catalog("onboardingBetaCardDescription",
                    "This is a test version: some things may not work yet. Thank you for trying it and telling us "
                    "what you find."));
        end();
    }
};

// The link in the last label can be opened in two ways that meet in m_openURL: a mouse click
// arrives through linkActivated, a key press through the event filter. Both lead to the same page
// address.
class PrivacyScreen : public CardsScreen {
public:
    QLabel* agreement() const { return m_agreement; }

    explicit PrivacyScreen(arch::Store<F> store) : CardsScreen(std::move(store), 32)
    {
        add(QStringLiteral("shield.checkered"), Theme::customAccent(), text("We don\u2019t see your tasks"),
            catalog("privacyPolicyTasksDescription",
                    "Your tasks are encrypted with your recovery code before they leave this computer."));
        add(QStringLiteral("location.slash"), Theme::customYellow(), text("We don\u2019t see your events"),
            catalog("privacyPolicyEventsDescription", "Your calendar events stay on this computer."));
        add(QStringLiteral("tag.slash"), Theme::colorFromHex(QStringLiteral("FF9F0A")), text("We don't sell your data"),
            catalog("privacyPolicyDataDescription", "Nothing you enter is sold or shared with advertisers."));
        // "Privacy Policy" links to the policy's page, opened outside the app.
        QLabel* agreement = wrapped(styledLabel(QString(), TextStyle::Footnote, &Theme::customGray, std::nullopt, this),
                                    Qt::AlignCenter);
        const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(PrivacyPolicyView::pageURL().toString(), QStringLiteral("Privacy Policy"));
        agreement->setTextFormat(Qt::RichText);
        // The order of these steps matters. Escaping comes first, as it would otherwise turn the
        // inserted tags into visible text; the line break and the link are put in afterwards. The
        // link replaces the literal words "Privacy Policy", so a translation has to contain
        // exactly those words to carry it.
        agreement->setText(text("By continuing, you agree with\n our Privacy Policy.")
                               .toHtmlEscaped()
                               .replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                               .replace(QStringLiteral("Privacy Policy"), link));
        // One Tab stop that Return or Space opens: a label's own link keys would keep Tab among its links.
        agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // This has to follow setTextInteractionFlags(), because QLabel resets its own focus policy
        // there, and with mouse-only links it resets it to none. In the opposite order the label
        // would drop out of the Tab order.
        agreement->setFocusPolicy(Qt::StrongFocus);
        agreement->installEventFilter(this);
        agreement->setAccessibleName(tr("Privacy Policy"));
        agreement->setMaximumWidth(400);
        m_openURL = arch::dependency<arch::OpenURLProvider>();
        connect(agreement, &QLabel::linkActivated, this, [this](const QString& url) { m_openURL(QUrl(url)); });
        m_agreement = agreement;
        m_layout->addWidget(agreement);
        end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses on the label are taken. Returning true ends their handling here, so the
        // label does not see the key as well; everything else goes on to the base class.
        if (watched == m_agreement && opensLabel(event)) {
            m_openURL(PrivacyPolicyView::pageURL());
            return true;
        }
        return CardsScreen::eventFilter(watched, event);
    }

private:
    QLabel* m_agreement = nullptr;
    std::function<bool(const QUrl&)> m_openURL;
};

// ---- sign-in choice ----

class ServicesSignInScreen : public OnboardingStageScreen {
public:
    // Both sign-in buttons only start something: the e-mail button sends an action, the Apple
    // button runs signInWithApple(). What the user sees afterwards, such as the loader, disabled
    // buttons or the policy sheet, is set by refresh() from the state.
    ServicesSignInScreen(arch::Store<F> store, double maxFrameWidth) : OnboardingStageScreen(std::move(store))
    {
        auto* layout = column(this, 16, QMargins(48, 48, 48, 48));
        layout->addStretch();
        m_email = new QPushButton(SymbolIcons::pixmap(QStringLiteral("envelope"), Theme::neutral(), 14),
                                  text("Continue with Email"), this);
        m_email->setAccessibleName(text("Continue with Email"));
        m_email->setFixedHeight(44);
        m_email->setMaximumWidth(int(maxFrameWidth));
        applyCustomFont(m_email, TextStyle::Callout, QFont::Medium);
        connect(m_email, &QPushButton::clicked, this, [this] { send(F::ContinueWithEmailButtonTapped{}, true); });
        layout->addWidget(m_email);
        // Sign in with Apple goes through the browser and needs the app's
        // service id and redirect address; without them the button says so.
        const bool appleReady = appleConfigured();
        m_apple = new QPushButton(appleReady ? text("Sign in with Apple")
                                             : text("Sign in with Apple is not set up on this computer"),
                                  this);
        m_apple->setAccessibleName(text("Sign in with Apple"));
        m_apple->setFixedHeight(44);
        m_apple->setMaximumWidth(int(maxFrameWidth));
        m_apple->setEnabled(appleReady);
        applyCustomFont(m_apple, TextStyle::Callout, QFont::Medium);
        connect(m_apple, &QPushButton::clicked, this, [this] { signInWithApple(); });
        layout->addWidget(m_apple);
        m_notice = wrapped(styledLabel(text("By continuing, you agree with our Privacy Policy\nand our Terms."),
                                       TextStyle::Footnote, &Theme::customGray, std::nullopt, this),
                           Qt::AlignCenter);
        m_notice->setAccessibleName(tr("Privacy Policy and Terms"));
        // A Tab stop that Return or Space opens, as a click does.
        m_notice->setFocusPolicy(Qt::TabFocus);
        m_notice->installEventFilter(this);
        layout->addWidget(m_notice);
        layout->addStretch();
        // The loader is in no layout, so it can lie over the buttons without moving them.
        // refresh() gives it its place, and for that reason resizeEvent() has to call refresh()
        // too.
        m_loader = new LoaderView(80, this);
    }
    ~ServicesSignInScreen() override
    {
        // The next screen of this stage opens it again from the state.
        if (m_policy) {
            // The connection is cut before closing. Otherwise the finished handler would set the
            // state's flag to false, and the next screen would have nothing telling it to open the
            // sheet again. The sheet belongs to the window rather than to this screen, so it would
            // also stay open if it were not closed here.
            m_policy->disconnect(this);
            m_policy->close();
        }
    }
    void refresh(const F::State& state) override
    {
        m_loader->setVisible(state.isAuthenticating);
        m_email->setEnabled(!state.isAuthenticating);
        // The Apple button needs three things at once: both settings present, no sign-in marked in
        // the state, and no attempt of this screen still running. The e-mail button depends on the
        // state alone.
        m_apple->setEnabled(appleConfigured() && !state.isAuthenticating && !m_appleRunning);
        // Centres the 80 by 80 loader by hand. On a screen 600 wide and 400 high it lands at x =
        // 260 and y = 160.
        m_loader->setGeometry((width() - 80) / 2, (height() - 80) / 2, 80, 80);
        showPrivacyPolicy(state.showPrivacyPolicyWebView);
    }
    QPushButton* emailButton() const { return m_email; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_notice)
            return false;
        // A mouse release sends the binding but is not consumed, so the label still gets its
        // normal handling. A key press, below, is consumed. The sheet is not opened here: the
        // changed flag brings it up through refresh().
        if (event->type() == QEvent::MouseButtonRelease)
            send(VEL_BINDING(F::State, showPrivacyPolicyWebView, true));
        if (opensLabel(event)) {
            send(VEL_BINDING(F::State, showPrivacyPolicyWebView, true));
            return true;
        }
        return false;
    }
    void resizeEvent(QResizeEvent*) override { refresh(m_store.state()); }
    void showEvent(QShowEvent*) override { refresh(m_store.state()); }

private:
    // Both settings must exist and hold more than white space; a value of only spaces counts as
    // absent. The settings are read again at each call, so refresh() works with their current
    // values.
    static bool appleConfigured()
    {
        for (const char* key : {"appleServiceID", "appleRedirectURL"}) {
            const auto value = TypedSettings::instance().value(QString::fromLatin1(key));
            if (!value || value->toString().trimmed().isEmpty())
                return false;
        }
        return true;
    }

    // The privacy-policy sheet follows the state; closing it by any means
    // sets the state back.
    void showPrivacyPolicy(bool show)
    {
        // Closing a visible dialog rejects it, which emits finished, so the handler below runs for
        // this path too and clears m_policy. With no sheet open there is nothing to do.
        if (!show) {
            if (m_policy)
                m_policy->close();
            return;
        }
        // refresh() runs for every state change, so an open sheet must stop a second one from
        // being created. A hidden screen opens none either; showEvent() calls refresh() again, and
        // a flag that was already set takes effect then.
        if (m_policy || !isVisible())
            return;
        // The window is the parent, so the sheet is modal to it and can outlive this screen; the
        // destructor closes it for that reason. It deletes itself on close, and m_policy is a
        // QPointer, so a sheet destroyed along with its window leaves no dangling pointer.
        auto* sheet = new QDialog(window(), Qt::Sheet);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setModal(true);
        sheet->setFixedSize(800, 600);
        sheet->setAccessibleName(text("Privacy Policy"));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 8, 0, 0);
        layout->addWidget(new PrivacyPolicyView([sheet] { sheet->close(); }, sheet));
        connect(sheet, &QDialog::finished, this, [this] {
            // Closed: it is deleted later, and a new tap opens a new one.
            m_policy = nullptr;
            // If the state closed the sheet, the flag is already false and nothing is sent. If the
            // user closed it, the flag is still true and has to be set back, or the next refresh()
            // would open the sheet again.
            if (m_store.state().showPrivacyPolicyWebView)
                send(VEL_BINDING(F::State, showPrivacyPolicyWebView, false));
        });
        m_policy = sheet;
        sheet->show();
    }

    // One attempt: the request carries the hash of a fresh raw nonce, the
    // completion the raw nonce itself, for the account service to compare.
    void signInWithApple()
    {
        if (m_appleRunning)
            return;
        // Set before anything is sent, because sending can lead to refresh(), which reads this
        // flag to keep the button disabled. The coroutine clears it when the attempt ends.
        m_appleRunning = true;
        const QString rawNonce = CryptoUtils::randomNonceString(32);
        AppleIDRequest request;
        request.requestedScopes = {QStringLiteral("fullName"), QStringLiteral("email")};
        // SHA-256 gives 32 bytes, which become 64 hexadecimal characters. These are plain ASCII,
        // so reading them as Latin-1 loses nothing.
        request.nonce = QString::fromLatin1(
            QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
        send(F::HandleSignInWithAppleRequest{request});
        m_attempt = SignInWithApple::make(WebAppleAuthorizationController::fromSettings());
        // The store and a guarded pointer to the screen are copied for the coroutine, which may
        // still be waiting for the browser after the user has left this stage and the screen is
        // gone.
        const arch::Store<F> store = m_store;
        const QPointer<ServicesSignInScreen> self(this);
        auto run = [](std::shared_ptr<SignInWithApple> attempt, QString nonce, arch::Store<F> target,
                      QPointer<ServicesSignInScreen> screen) -> QCoro::Task<> {
            // The variant needs a value before the try block so that it is still in scope after
            // it. A credential or an authorization error then replaces this empty one, and both
            // outcomes are reported by the single send below.
            std::variant<AppleAuthorization, AppleAuthorizationError> result = AppleAuthorization{};
            try {
                const AppleIDCredential credential = co_await (*attempt)(nonce);
                result = AppleAuthorization{credential};
            } catch (const AppleAuthorizationError& error) {
                result = error;
            }
            // The completion goes through the coroutine's own copy of the store, so it arrives
            // even when the screen no longer exists. Only the screen's flag needs the screen,
            // hence the check that follows. The raw nonce is passed along with either outcome.
            target.send(F::HandleSignInWithAppleCompletion{result, nonce});
            if (screen)
                screen->m_appleRunning = false;
        };
        // The lambda captures nothing and receives all it needs as arguments. Arguments are copied
        // into the coroutine's frame, whereas captures would live in the lambda object, which is
        // destroyed when this function returns. The returned task is dropped; QCoro starts the
        // coroutine at once and lets it run to its end without an owner.
        run(m_attempt, rawNonce, store, self);
    }

    QPushButton* m_email;
    QPushButton* m_apple;
    QLabel* m_notice;
    LoaderView* m_loader;
    // Shared with the running coroutine, which holds its own reference, so destroying the screen
    // in the middle of an attempt does not destroy the object being awaited.
    std::shared_ptr<SignInWithApple> m_attempt;
    bool m_appleRunning = false;
    QPointer<QDialog> m_policy;
};

// ---- e-mail forms ----

// One of the two choices: its symbol and title on the field background,
// tinted while the pointer is over it.
class ChoiceButton : public ResizableButton {
public:
    ChoiceButton(const QString& symbol, const QString& title, std::function<void()> action, QWidget* parent)
        : ResizableButton(parent), m_symbol(symbol)
    {
        setLiteralButtonText(this, title);
        setAccessibleName(title);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMaximumWidth(400);
        // paintLabel() picks its fill by hover, so a change of hover has to repaint.
        // QWidget::update has several overloads, and qOverload<>() selects the one without
        // arguments.
        connect(this, &ResizableButton::hoverChanged, this, qOverload<>(&QWidget::update));
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    QSize sizeHint() const override
    {
        // The widths below follow paintLabel(): 16 of margin, 20 for the symbol, a gap of 12, the
        // title and 16 of margin. A title 120 wide adds up to 184, so the hint stays at 400; only
        // a title wider than 336 makes it grow. A change to one of these numbers has to be made in
        // both methods.
        const QFont font = customFont(TextStyle::Body, QFont::Medium);
        // As wide as the column lets it be: both choices line up whatever their titles.
        const double content = 16 + 20 + 12 + Paint::textWidth(font, text()) + 16;
        return QSize(std::max(400, int(std::ceil(content))),
                     int(std::ceil(std::max(Paint::lineHeight(font), Paint::symbolSize(font)) + 28)));
    }
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override
    {
        const bool ring = hasFocus() && m_keyboardFocus;
        RoundedBackground{isHovering() ? Theme::overlayHover() : Theme::customSecondaryBackground(),
                          ring ? Theme::customAccent() : Theme::customBorder(), ring ? 1.5 : 0.5, 16, true, false}
            .paint(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5));
        const QFont font = customFont(TextStyle::Body, QFont::Medium);
        const QRectF icon(rect.left() + 16, rect.top(), 20, rect.height());
        Paint::symbol(painter, icon, m_symbol, font, Theme::customGray());
        // The title starts 48 from the left edge and is 64 narrower than the button, which leaves
        // the margin of 16 on the right. In a button 400 wide it runs from 48 to 384.
        Paint::text(painter, QRectF(icon.right() + 12, rect.top(), rect.right() - icon.right() - 28, rect.height()),
                    text(), font, Theme::neutral(), Qt::AlignLeft | Qt::AlignVCenter);
    }

    // The ring shows where the keyboard is, not the focus a window gives its first control.
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        ResizableButton::focusInEvent(event);
    }

private:
    QString m_symbol;
    // Holds how the focus last arrived and is not cleared when it leaves, so it means something
    // only together with hasFocus(), as paintLabel() uses it.
    bool m_keyboardFocus = false;
};

// Shows nothing that depends on the state, so it needs no refresh() of its own. Each choice sends
// its action and leaves the change of stage to the store; render() then replaces this screen.
class EmailSignInScreen : public OnboardingStageScreen {
public:
    explicit EmailSignInScreen(arch::Store<F> store) : OnboardingStageScreen(std::move(store))
    {
        auto* layout = column(this, 24, QMargins(48, 48, 48, 0));
        layout->addStretch();
        auto* create = new ChoiceButton(QStringLiteral("plus.circle"), text("Create an account"),
                                        [this] { send(F::NewAccountButtonTapped{}); }, this);
        auto* logIn = new ChoiceButton(QStringLiteral("person.crop.circle"), text("Log-in to account"),
                                       [this] { send(F::HasAccountButtonTapped{}); }, this);
        layout->addWidget(create);
        layout->addWidget(logIn);
        layout->addStretch();
    }
};

// The password row: the field, and the eye that shows or hides what is typed.
class PasswordRow : public QWidget {
public:
    // Does not store the password: the text lives in the field and in the store. The owning form
    // passes the edit callback and writes the state's text back through show().
    PasswordRow(QWidget* owner, std::function<void(const QString&)> onEdit) : QWidget(owner)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        field = new OnboardingField(text("Password"), this);
        field->setEchoMode(QLineEdit::Password);
        eye = new QToolButton(this);
        eye->setAutoRaise(true);
        eye->setAccessibleName(tr("Show password"));
        connect(eye, &QToolButton::clicked, this, [this] {
            field->setEchoMode(field->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
            refreshEye();
        });
        // Typing does not update the eye directly. The edit goes to the store, and the form's
        // refresh() comes back through show(), which calls refreshEye(); that is how the eye
        // appears with the first character.
        connect(field, &QLineEdit::textEdited, this, std::move(onEdit));
        row->addWidget(field, 1);
        row->addWidget(eye);
        refreshEye();
    }
    // This name hides QWidget::show() for the type, so the row is made visible through its parent
    // or with setVisible(). The eye is updated after the text because its visibility depends on
    // it.
    void show(const QString& password)
    {
        field->showText(password);
        refreshEye();
    }
    bool isPasswordVisible() const { return field->echoMode() == QLineEdit::Normal; }
    void refreshEye()
    {
        // An empty field has nothing to reveal, so the eye is hidden. The echo mode is left as it
        // is, so a password that was visible before the field was emptied is visible again when
        // typing resumes.
        eye->setVisible(!field->text().isEmpty());
        const bool visible = isPasswordVisible();
        // The icon and the accessible name say what the next click will do, not what is the case
        // now: the struck-through eye and "Hide password" go with readable text.
        eye->setIcon(SymbolIcons::pixmap(visible ? QStringLiteral("eye.slash.fill") : QStringLiteral("eye.fill"),
                                         Theme::customGray(), 14));
        eye->setAccessibleName(visible ? tr("Hide password") : tr("Show password"));
    }

    OnboardingField* field;
    QToolButton* eye;
};

// Log-in and account creation: e-mail, password and, while signing in, the loader.
class EmailFormScreen : public OnboardingStageScreen {
public:
    // One class serves two stages. With creation set, the form shows a strength rating below the
    // password and Return is tied to that rating; without it, the form has the link for a
    // forgotten password instead. m_strength stays null for log-in, and refresh() tells the two
    // apart by that.
    EmailFormScreen(arch::Store<F> store, bool creation) : OnboardingStageScreen(std::move(store)), m_creation(creation)
    {
        auto* outer = column(this, 0, QMargins(32, 0, 32, 48));
        m_form = new QWidget(this);
        m_form->setMaximumWidth(400);
        auto* layout = column(m_form, 16);
        layout->addStretch();
        const F::State& state = m_store.state();
        m_email = boundField(layout, m_form, text("Email"), state.emailAddress, [this](const QString& value) {
            send(VEL_BINDING(F::State, emailAddress, value));
        });
        // The lambda reads m_password when the key is pressed, not when the connection is made, so
        // it does not matter that the password row is only created further down.
        connect(m_email, &QLineEdit::returnPressed, this, [this] { m_password->field->setFocus(); });
        auto* group = new QVBoxLayout;
        group->setSpacing(8);
        group->addWidget(styledLabel(text("Password"), TextStyle::Subheadline, QColor(), std::nullopt, m_form));
        m_password = new PasswordRow(m_form, [this](const QString& value) { passwordEdited(value); });
        m_password->show(state.password);
        connect(m_password->field, &QLineEdit::returnPressed, this, [this] { submit(); });
        group->addWidget(m_password);
        if (creation) {
            m_strength = new PasswordStrengthIndicator(m_form);
            // Its room is kept while it is hidden: the form stays where it is when the rating appears.
            QSizePolicy keep = m_strength->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            m_strength->setSizePolicy(keep);
            group->addWidget(m_strength);
        } else {
            auto* forgot = new QPushButton(text("Forgot your password?"), m_form);
            forgot->setFlat(true);
            forgot->setAccessibleName(text("Forgot your password?"));
            applyCustomFont(forgot, TextStyle::Footnote);
            connect(forgot, &QPushButton::clicked, this, [this] { send(F::ForgotPasswordButtonTapped{}); });
            group->addWidget(forgot, 0, Qt::AlignLeft);
        }
        layout->addLayout(group);
        layout->addStretch();
        outer->addLayout(centredColumn(m_form), 1);
        m_loader = new LoaderView(80, this);
        outer->addWidget(m_loader, 0, Qt::AlignCenter);
        // Has to come last: refresh() touches the form, the loader and both fields, so all of them
        // must exist by now. It also settles whether the form or the loader is shown first.
        refresh(state);
    }
    void refresh(const F::State& state) override
    {
        // Log-in keeps the loader after authentication has succeeded as well, so the form does not
        // come back while the next stage is awaited. For account creation only the running request
        // counts, and any other state shows the form.
        const bool busy = m_creation ? state.authState.authenticationState == AuthenticationState::authenticating
                                     : state.authState.authenticationState == AuthenticationState::authenticating
                                           || state.authState.authenticationState == AuthenticationState::authenticated;
        m_form->setVisible(!busy);
        m_loader->setVisible(busy);
        m_email->showText(state.emailAddress);
        m_password->show(state.password);
        // Present only for account creation. An empty password shows no rating at all rather than
        // a bad one, and the space it occupies stays reserved.
        if (m_strength) {
            m_strength->setVisible(!state.password.isEmpty());
            m_strength->showRating(state.password, state.passwordStrength);
        }
    }
    OnboardingField* emailField() const { return m_email; }
    PasswordRow* passwordRow() const { return m_password; }
    PasswordStrengthIndicator* strength() const { return m_strength; }

private:
    void passwordEdited(const QString& value)
    {
        // The password is sent first and its rating second, as two separate actions. submit() and
        // the view's buttonsEnabled() read the rating from the state and do not work it out
        // themselves, so this method has to keep it in step with each edit.
        send(VEL_BINDING(F::State, password, value));
        // The rating that gates account creation follows every change of the password.
        if (m_creation)
            send(VEL_BINDING(F::State, passwordStrength, ratePassword(value)), true);
    }
    void submit()
    {
        // Return in the password field ends up here. Log-in sends the action whatever the rating
        // is; account creation sends it only for a good or excellent password, and with any other
        // rating the key has no effect.
        const PasswordStrength strength = m_store.state().passwordStrength;
        if (!m_creation || strength == PasswordStrength::good || strength == PasswordStrength::excellent)
            send(F::PrimaryButtonTapped{}, true);
    }

    bool m_creation;
    QWidget* m_form;
    OnboardingField* m_email;
    PasswordRow* m_password;
    PasswordStrengthIndicator* m_strength = nullptr;
    LoaderView* m_loader;
};

// The confirmation that the e-mail was sent follows a flag in the state, and this screen is what
// takes it away again: a one-shot timer of 10 seconds starts when the flag is seen and sends the
// action that clears it.
class EmailForgotScreen : public OnboardingStageScreen {
public:
    explicit EmailForgotScreen(arch::Store<F> store) : OnboardingStageScreen(std::move(store))
    {
        auto* layout = column(this, 24, QMargins(16, 0, 16, 48));
        layout->addStretch();
        m_email = boundField(layout, this, text("Your Email"), m_store.state().emailAddress,
                             [this](const QString& value) { send(VEL_BINDING(F::State, emailAddress, value)); });
        layout->addWidget(wrapped(styledLabel(text("We will send you an email with the instructions for you to reset "
                                                   "your password."),
                                              TextStyle::Subheadline, &Theme::customGray, std::nullopt, this)));
        m_sent = wrapped(styledLabel(text("We have sent you an email with the instructions to reset your password."),
                                     TextStyle::Subheadline, &Theme::greenText, std::nullopt, this));
        layout->addWidget(m_sent);
        layout->addStretch();
        m_clear.setSingleShot(true);
        m_clear.setInterval(10000);
        connect(&m_clear, &QTimer::timeout, this, [this] { send(F::UpdatePasswordResetEmailSent{false}); });
        refresh(m_store.state());
    }
    // When render() replaces the screen it uses deleteLater(), so this runs from the event loop,
    // once the view already shows another screen. The timer is a member and dies here too; without
    // this send the flag would stay set and the confirmation would greet the user on the next
    // visit.
    ~EmailForgotScreen() override
    {
        // Leaving early clears the confirmation at once.
        if (m_clear.isActive())
            send(F::UpdatePasswordResetEmailSent{false});
    }
    void refresh(const F::State& state) override
    {
        m_email->showText(state.emailAddress);
        m_sent->setVisible(state.passwordResetEmailSent);
        // The check for a running timer keeps other changes of the state from restarting it. If
        // the confirmation appears at 0 seconds and the user types at 4, it still goes away at 10.
        if (state.passwordResetEmailSent && !m_clear.isActive())
            m_clear.start();
        // When the flag has been cleared in another way, the pending timeout must not fire later
        // and send a second clearing action.
        if (!state.passwordResetEmailSent)
            m_clear.stop();
    }

private:
    OnboardingField* m_email;
    QLabel* m_sent;
    QTimer m_clear;
};

// ---- recovery code ----

// The code's card: dark in either appearance, rounded, with a thin border outside its fill.
class RecoveryCodeCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is inset by 1 so that a pen 2 wide, centred on it, reaches exactly to the
        // widget's edge and is not clipped.
        const QRectF outline = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(Theme::customBorder(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline, 16, 16);
        // The fill has to be drawn after the border. The stroke covers 0 to 2 from the edge and
        // the fill starts at 1, so it hides the inner half and leaves a border 1 wide. The card's
        // column keeps margins of 1 for that strip.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::colorFromHex(QStringLiteral("28282A")));
        painter.drawRoundedRect(outline, 16, 16);
    }
};

// The card's rule between the code and its footer: 2 points of grey across the card.
class RecoveryCodeRule : public QWidget {
public:
    explicit RecoveryCodeRule(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("recoveryCodeRule"));
        setFixedHeight(2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::customGray()); }
};

// The product's icon, small and grey, between the footer's two words.
QLabel* recoveryCodeIcon(QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("recoveryCodeIcon"));
    icon->setFixedSize(20, 20);
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap tinted = Assets::pixmap(QStringLiteral("velbin-icon"), QSize(20, 20), ratio);
    // A painter cannot be opened on a null pixmap, so a missing image skips the tint and leaves
    // the label empty. The painter's scope ends with this block, before the pixmap is handed to
    // the label.
    if (!tinted.isNull()) {
        QPainter p(&tinted);
        // SourceIn keeps the transparency of the image and replaces its colours, so filling the
        // whole rectangle recolours just the drawn shape. The rectangle is measured in the
        // painter's units: 40 pixels at a ratio of 2 are 20 units.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(), tinted.deviceIndependentSize()), Theme::customGray());
    }
    icon->setPixmap(tinted);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// Whether the code is shown is kept in the screen itself, so it does not reach the store and a
// newly built screen starts out masked. Whether it has been copied is kept in the store, because
// the view's primary button depends on it through buttonsEnabled().
class RecoveryCodeScreen : public OnboardingStageScreen {
public:
    RecoveryCodeScreen(arch::Store<F> store, double maxFrameWidth) : OnboardingStageScreen(std::move(store))
    {
        auto* layout = column(this, 24, QMargins(32, 0, 32, 48));
        layout->addStretch();
        m_card = new RecoveryCodeCard(this);
        m_card->setMaximumWidth(int(maxFrameWidth));
        // Inside the card's 1-point border; the rule runs from edge to edge.
        auto* card = column(m_card, 0, QMargins(1, 8, 1, 0));
        // The card is dark in either scheme: its grey and red are the ones that read on dark.
        const auto onCard = [](QColor (*color)()) { return [color] { return Theme::readableOn(color(), true); }; };
        card->addWidget(styledLabel(text("RECOVERY CODE"), TextStyle::Caption, onCard(&Theme::customGray), QFont::Bold,
                                    m_card),
                        0, Qt::AlignHCenter);
        auto* codeRow = new QHBoxLayout;
        m_code = styledLabel(QString(), TextStyle::Caption2, Qt::white, QFont::Bold, m_card);
        m_code->setAccessibleName(text("Recovery code"));
        m_reveal = new QToolButton(m_card);
        m_reveal->setAutoRaise(true);
        connect(m_reveal, &QToolButton::clicked, this, [this] {
            // No action is sent, so no store change will follow; the screen has to call refresh()
            // itself for the label, icon and accessible texts to change.
            m_revealed = !m_revealed;
            refresh(m_store.state());
        });
        // 48 points above and below the code, whatever the label's own margins.
        codeRow->setContentsMargins(0, 48, 0, 48);
        codeRow->addStretch();
        codeRow->addWidget(m_code);
        codeRow->addWidget(m_reveal);
        codeRow->addStretch();
        card->addLayout(codeRow);
        card->addWidget(new RecoveryCodeRule(m_card));
        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(12, 8, 12, 8);
        footer->addWidget(styledLabel(text("KEEP SAFE"), TextStyle::Caption, onCard(&Theme::customRed), QFont::Bold, m_card));
        footer->addStretch(1);
        footer->addWidget(recoveryCodeIcon(m_card));
        footer->addStretch(1);
        footer->addWidget(styledLabel(text("VELBIN"), TextStyle::Caption, onCard(&Theme::customGray), QFont::Bold, m_card));
        card->addLayout(footer);
        layout->addWidget(m_card);
        layout->addWidget(wrapped(styledLabel(catalog("recoveryCodeExplanation",
                                                      "Your synced data is encrypted with this code. Keep it "
                                                      "somewhere safe: without it, your data cannot be read on "
                                                      "another computer."),
                                              TextStyle::Footnote, QColor(), std::nullopt, this)));
        m_copyRow = new QHBoxLayout;
        layout->addLayout(m_copyRow);
        layout->addStretch();
        refresh(m_store.state());
    }
    void refresh(const F::State& state) override
    {
        // Shown masked until asked for: the code is the key to every synced text.
        m_code->setText(m_revealed ? state.recoveryCode : QString(state.recoveryCode.size(), QChar(0x2022)));
        // What the label shows, for a screen reader too (its name says what it is).
        m_code->setAccessibleDescription(m_revealed ? state.recoveryCode : QString());
        m_reveal->setIcon(SymbolIcons::pixmap(m_revealed ? QStringLiteral("eye.slash.fill") : QStringLiteral("eye.fill"),
                                              Theme::customGray(), 14));
        m_reveal->setAccessibleName(m_revealed ? tr("Hide recovery code") : tr("Show recovery code"));
        // The button is rebuilt only on the first call and when the copied flag changes. Revealing
        // the code or any other change of state comes through here as well, and must leave the
        // existing button and its focus alone.
        if (!m_copy || m_copied != state.hasCopiedSecurityCode) {
            m_copied = state.hasCopiedSecurityCode;
            // The keyboard stays on the button as its look changes.
            const bool hadKeyboard = m_copy && m_copy->hasFocus();
            // The screen holds the focus while the button is exchanged. Deleting a focused widget
            // would let Qt move the keyboard to another control, and there would be no telling
            // afterwards that it belonged here.
            if (hadKeyboard)
                setFocus(Qt::OtherFocusReason);
            delete m_copy;
            m_copy = new VelButton(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"), std::nullopt,
                                   m_copied ? VelButtonStyle::secondary : VelButtonStyle::primary,
                                   m_copied ? QStringLiteral("checkmark") : QStringLiteral("link"),
                                   [this] { send(F::CopySecurityCodeButtonTapped{}); }, this);
            // One width for both looks: the button does not move when its text changes.
            m_copy->setFixedWidth(200);
            m_copyRow->addWidget(m_copy, 0, Qt::AlignHCenter);
            // Where the old one was in the Tab order: after the eye, before the stage's buttons.
            QWidget::setTabOrder(m_reveal, m_copy);
            if (hadKeyboard)
                m_copy->setFocus(Qt::OtherFocusReason);
        }
    }
    bool isRevealed() const { return m_revealed; }
    QLabel* codeLabel() const { return m_code; }
    QToolButton* revealButton() const { return m_reveal; }
    VelButton* copyButton() const { return m_copy; }

private:
    QWidget* m_card;
    QLabel* m_code;
    QToolButton* m_reveal;
    QHBoxLayout* m_copyRow;
    VelButton* m_copy = nullptr;
    bool m_copied = false;
    bool m_revealed = false;
};

// Lets the user enter an existing code. The form and the loader are never visible together: while
// the state says the code is being updated, the loader takes the form's place, and the entered
// text reappears with the form.
class RecoveryCodeRequestScreen : public OnboardingStageScreen {
public:
    explicit RecoveryCodeRequestScreen(arch::Store<F> store) : OnboardingStageScreen(std::move(store))
    {
        auto* outer = column(this, 0, QMargins(32, 0, 32, 48));
        m_form = new QWidget(this);
        m_form->setMaximumWidth(400);
        auto* layout = column(m_form, 24);
        layout->addStretch();
        m_field = boundField(layout, m_form, text("Recovery Code"), m_store.state().recoveryCode,
                             [this](const QString& value) { send(F::UpdateRecoveryCode{value}); });
        m_field->setBackground(Theme::customBackground());
        layout->addWidget(wrapped(styledLabel(text("You were provided a recovery code when you created your account."),
                                              TextStyle::Footnote, &Theme::customGray, std::nullopt, m_form),
                                  Qt::AlignCenter));
        layout->addStretch();
        outer->addLayout(centredColumn(m_form), 1);
        m_loader = new LoaderView(80, this);
        outer->addWidget(m_loader, 0, Qt::AlignCenter);
        refresh(m_store.state());
    }
    void refresh(const F::State& state) override
    {
        m_form->setVisible(!state.updatingRecoveryCode);
        m_loader->setVisible(state.updatingRecoveryCode);
        m_field->showText(state.recoveryCode);
    }
    OnboardingField* field() const { return m_field; }

private:
    QWidget* m_form;
    OnboardingField* m_field;
    LoaderView* m_loader;
};

// ---- name, pet, permissions ----

class NameScreen : public OnboardingStageScreen {
public:
    explicit NameScreen(arch::Store<F> store) : OnboardingStageScreen(std::move(store))
    {
        auto* layout = column(this, 24, QMargins(24, 24, 24, 0));
        layout->addStretch();
        m_field = new OnboardingField(text("Nickname"), this);
        m_field->setPlaceholderText(text("Nickname"));
        applyCustomFont(m_field, TextStyle::Title2);
        m_field->setText(m_store.state().userName);
        connect(m_field, &QLineEdit::textEdited, this,
                [this](const QString& value) { send(VEL_BINDING(F::State, userName, value)); });
        // Return goes out as the screen's submitted signal, which render() connects to
        // primaryTapped(). It therefore passes the same checks as a click on the button: with a
        // blank name nothing happens.
        connect(m_field, &QLineEdit::returnPressed, this, &OnboardingStageScreen::submitted);
        layout->addWidget(m_field);
        layout->addWidget(styledLabel(text("This name will be displayed throughout the app."), TextStyle::Subheadline,
                                      &Theme::customGray, std::nullopt, this));
        layout->addStretch();
    }
    void refresh(const F::State& state) override { m_field->showText(state.userName); }

private:
    OnboardingField* m_field;
};

// One pet to pick: its picture and its name on a rounded card. A checkable,
// auto-exclusive button, so assistive tools see the pair as radio buttons with
// the chosen one checked, and the arrow keys move between them.
class PetCard : public QAbstractButton {
public:
    PetCard(PetType pet, std::function<void()> onClick, QWidget* parent)
        : QAbstractButton(parent), m_pet(pet)
    {
        setFixedHeight(160);
        setMinimumWidth(140);
        // The leading colons are needed because QAbstractButton has its own text(), which would
        // hide the translating function here. A pet other than these two gets an empty name.
        const QString name = pet == PetType::dog ? ::text("Dog") : pet == PetType::cat ? ::text("Cat") : QString();
        setText(name);
        setAccessibleName(name);
        setCheckable(true);
        setAutoExclusive(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this, onClick = std::move(onClick)] {
            onClick();
        });
    }
    // The store's choice; a click checks the card at once, the store confirms it.
    void setChosen(bool chosen)
    {
        if (isChecked() != chosen) {
            // An exclusive group refuses to uncheck its checked button: the choice may go to none.
            setAutoExclusive(false);
            // With exclusivity off, checking this card does not uncheck its neighbour. Each card
            // must therefore be told its own state, as PetScreen::refresh() does for both. Going
            // from dog to cat unchecks the first card and then checks the second; with no pet
            // selected, both end up unchecked.
            setChecked(chosen);
            setAutoExclusive(true);
        }
        update();
    }
    double opacity() const { return isChecked() ? 1.0 : 0.35; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies to everything painted below, so a card that is not chosen fades as a whole at 35
        // percent, including its focus border.
        painter.setOpacity(opacity());
        painter.setPen(QPen(hasFocus() ? Theme::customAccent() : Theme::customBorder(), hasFocus() ? 2.0 : 0.5));
        painter.setBrush(Theme::customSecondaryBackground());
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        if (const std::optional<QString> name = OnboardingPetView::imageName(m_pet)) {
            // The picture is centred across the card and spans 12 to 112 from the top; the name
            // has the band from 120 to 150 below it, within the fixed height of 160. On a card 140
            // wide the picture starts at x = 20.
            const QRect image(width() / 2 - 50, 12, 100, 100);
            QPixmap pet = Assets::pixmap(*name, image.size(), devicePixelRatioF());
            // Mirrors the dog left to right, so it faces the other way from its stored image. The
            // target rectangle sets the drawn size, so the flip does not affect it.
            if (m_pet == PetType::dog)
                pet = pet.transformed(QTransform().scale(-1, 1));
            painter.drawPixmap(image, pet);
            painter.setPen(Theme::neutral());
            painter.setFont(customFont(TextStyle::Headline));
            painter.drawText(QRect(0, 120, width(), 30), Qt::AlignCenter, text());
        }
    }

private:
    PetType m_pet;
};

class PetScreen : public OnboardingStageScreen {
public:
    explicit PetScreen(arch::Store<F> store) : OnboardingStageScreen(std::move(store))
    {
        auto* layout = column(this, 32, QMargins(32, 0, 32, 48));
        layout->addStretch();
        auto* cards = new QHBoxLayout;
        cards->setSpacing(16);
        // The order of this list is the order of m_cards, and refresh() relies on it: index 0 is
        // the dog, index 1 the cat. Changing the list means changing refresh() as well.
        for (const PetType pet : {PetType::dog, PetType::cat}) {
            auto* card = new PetCard(pet, [this, pet] { send(F::PetSelected{pet}, true); }, this);
            m_cards.append(card);
            cards->addWidget(card);
        }
        layout->addLayout(cards);
        auto* name = new QVBoxLayout;
        name->setSpacing(24);
        m_name = new OnboardingField(text("Pet name"), this);
        m_name->setPlaceholderText(text("Pet name"));
        applyCustomFont(m_name, TextStyle::Title2);
        m_name->setText(m_store.state().petName);
        connect(m_name, &QLineEdit::textEdited, this,
                [this](const QString& value) { send(VEL_BINDING(F::State, petName, value)); });
        name->addWidget(m_name);
        name->addWidget(styledLabel(text("Give your new Pet a name"), TextStyle::Subheadline, &Theme::customGray,
                                    std::nullopt, this));
        name->addWidget(styledLabel(text("You can always change it later!"), TextStyle::Footnote,
                                    &Theme::hintText, std::nullopt, this));
        layout->addLayout(name);
        layout->addStretch();
        refresh(m_store.state());
    }
    void refresh(const F::State& state) override
    {
        m_cards[0]->setChosen(state.selectedPet == PetType::dog);
        m_cards[1]->setChosen(state.selectedPet == PetType::cat);
        m_name->showText(state.petName);
    }

private:
    QList<PetCard*> m_cards;
    OnboardingField* m_name;
};

class PermissionsScreen : public CardsScreen {
public:
    explicit PermissionsScreen(arch::Store<F> store) : CardsScreen(std::move(store), 32)
    {
        // The base constructor has already set its margins of 32 on the sides; this replaces them
        // with 24 for this screen only.
        m_layout->setContentsMargins(24, 0, 24, 0);
        m_notifications =
            add(QStringLiteral("bell.badge"), std::nullopt, QStringLiteral("Allow Notifications"),
                QStringLiteral("We need to be able to remind you when you set a reminder for tasks or events."));
        m_calendar = add(QStringLiteral("calendar"), std::nullopt, QStringLiteral("Allow Calendar Access"),
                         catalog("onboardingCalendarCardDescription",
                                 "We show your calendar events beside your tasks, so you can plan your day in one "
                                 "place."));
        end();
        refresh(m_store.state());
    }
    void refresh(const F::State& s) override
    {
        // While notifications are being asked about, their card is at full strength. Once the turn
        // has passed, the card is dimmed to 0.5 and its icon tells the answer. Only this one value
        // of currentActiveCard is tested, so any other value counts as the turn having passed.
        if (s.currentActiveCard == OnboardingCard::notifications)
            m_notifications->update(QStringLiteral("bell.badge"), std::nullopt, 1.0);
        else if (s.hasAllowedNotifications)
            m_notifications->update(QStringLiteral("checkmark.circle.fill"), Theme::customGreen(), 0.5);
        else
            m_notifications->update(QStringLiteral("xmark.circle.fill"), Theme::customGray(), 0.5);

        // The cases are tried in order: dimmed while the other card is active, full strength while
        // the question is open, a cross after a refusal, a tick once allowed. For example, access
        // not allowed but already requested gives the cross. That card stays at full strength,
        // while an allowed one dims to 0.5.
        if (s.currentActiveCard == OnboardingCard::notifications)
            m_calendar->update(QStringLiteral("calendar"), std::nullopt, 0.5);
        else if (!s.hasAllowedCalendarAccess && !s.hasRequestedCalendar)
            m_calendar->update(QStringLiteral("calendar"), std::nullopt, 1.0);
        else if (!s.hasAllowedCalendarAccess)
            m_calendar->update(QStringLiteral("xmark.circle.fill"), Theme::customGray(), 1.0);
        else
            m_calendar->update(QStringLiteral("checkmark.circle.fill"), Theme::customGreen(), 0.5);

        // The answer the icons show, for a screen reader.
        const auto answer = [](bool asked, bool allowed) {
            // Before the question has been asked there is no answer to read out, so the text is
            // empty whatever the second argument is.
            return !asked ? QString() : allowed ? tr("Allowed") : tr("Not allowed");
        };
        // Here a refusal means that no notification service answers on the session bus.
        const bool notificationsRefused =
            s.currentActiveCard != OnboardingCard::notifications && !s.hasAllowedNotifications;
        m_notifications->setDescription(
            notificationsRefused ? std::optional<QString>(tr("No notification service is running on this desktop, so "
                                                             "reminders can't be shown."))
                                 : std::nullopt);
        // The second argument can be a constant true because a refusal has already taken the other
        // branch. What remains is either a question still open, which gives an empty text, or an
        // allowed one.
        m_notifications->setAccessibleDescription(
            notificationsRefused ? tr("Not allowed: no notification service is running on this desktop")
                                 : answer(s.currentActiveCard != OnboardingCard::notifications, true));
        // Access that is already granted counts as answered even if this flow never asked for it,
        // so it is read out as "Allowed" and not passed over in silence.
        m_calendar->setAccessibleDescription(answer(s.hasRequestedCalendar || s.hasAllowedCalendarAccess,
                                                    s.hasAllowedCalendarAccess));
    }

private:
    OnboardingCardView* m_notifications;
    OnboardingCardView* m_calendar;
};

// What of the state a press of the primary button waits to see change.
QString pendingKey(const F::State& s)
{
    // primaryTapped() stores this text and render() compares it with a new one; any difference
    // means the press has had an effect. Parts left out here, such as what is typed into a field,
    // do not end the wait. The button text is filled in last, so a percent sign in it cannot be
    // mistaken for a placeholder.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(int(s.stage))
        .arg(s.showPrimaryButton)
        .arg(int(s.authState.authenticationState))
        .arg(s.updatingRecoveryCode)
        .arg(s.hasRequestedNotifications)
        .arg(s.hasRequestedCalendar)
        .arg(s.passwordResetEmailSent)
        .arg(s.primaryButtonText);
}

} // namespace

OnboardingStageScreen::OnboardingStageScreen(arch::Store<OnboardingFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
}

QSize OnboardingStageScreen::sizeHint() const
{
    // A flexible frame: as wide as the screen's maximum width where the window has the room.
    QSize hint = QWidget::sizeHint();
    // QWIDGETSIZE_MAX is Qt's value for no limit, and such a screen keeps its natural hint. The
    // stage column aligns screens to the centre, which gives them their hint instead of the full
    // width, so the hint has to ask for the maximum: a content width of 380 with a limit of 600
    // becomes 600.
    if (maximumWidth() < QWIDGETSIZE_MAX)
        hint.setWidth(std::max(hint.width(), maximumWidth()));
    return hint;
}

// The common way for screens to reach the store. With animated set, the action carries the
// feature's shared animation; otherwise it is sent plain. Nothing is returned, as the effect comes
// back through refresh().
void OnboardingStageScreen::send(OnboardingFeature::Action action, bool animated) const
{
    if (animated)
        m_store.send(std::move(action), OnboardingFeature::animation());
    else
        m_store.send(std::move(action));
}

OnboardingView::OnboardingView(arch::Store<OnboardingFeature> store, double maxFrameWidth, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_maxFrameWidth(maxFrameWidth)
{
    setAccessibleName(tr("Onboarding"));
    // The keyboard parks on the view between a stage's buttons: no control to ring there.
    setProperty("drawsFocusRing", true);
    auto* root = new QVBoxLayout(this);
    // The top margin of 48 leaves room for the progress bars, which paintEvent() draws directly on
    // the view between 32 and 36 from the top. A smaller margin would let the content run into
    // them.
    root->setContentsMargins(0, 48, 0, 64);
    root->setSpacing(0);
    m_mascot = new OnboardingPetView(
        m_store.scope<OnboardingPetFeature>(&F::State::petState, arch::caseOf<F::Action, F::PetAction>()), this);
    // The mascot is a layer over the stage's screen, in the top left corner:
    // the screen has the whole height between the top and the buttons
    // (placeMascot puts it above the screen where the two would meet).
    m_layers = new QGridLayout;
    m_layers->setContentsMargins(0, 0, 0, 0);
    m_stageColumn = new QVBoxLayout;
    m_layers->addLayout(m_stageColumn, 0, 0);
    m_layers->addWidget(m_mascot, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    root->addLayout(m_layers, 1);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(16);
    m_buttonRow->setContentsMargins(48, 0, 48, 0);
    root->addLayout(m_buttonRow);
    m_store.observe(static_cast<QObject*>(this), std::function<void()>([this] { render(); }));
    // A warning answers a press as well: the flow took it and stopped.
    SharedKey::warning().observe(this, [this](const std::optional<Warning>&) {
        m_primaryPending = false;
        rebuildButtons();
    });
    render();
}

// Maps a stage to its progress bar, 1 to 4; several stages can share one step. The welcome stage
// has none, and paintEvent() then draws no bars. The switch has no default, so a compiler can warn
// when a newly added stage is not handled.
std::optional<int> OnboardingView::step(OnboardingStage stage)
{
    switch (stage) {
    case S::welcome:
        return std::nullopt;
    case S::servicesSignIn:
    case S::emailSignIn:
    case S::emailLogIn:
    case S::emailCreation:
    case S::emailForgot:
    case S::recoveryCode:
    case S::recoveryCodeRequest:
        return 1;
    case S::name:
    case S::petSelection:
        return 2;
    case S::permissions:
    case S::privacy:
        return 3;
    case S::betaTesting:
    case S::allSet:
        return 4;
    }
    return std::nullopt;
}

// What the user still has to do on a stage before going on. This concerns the primary button only,
// and it is checked both when the button is drawn and when it is pressed. A name made up of spaces
// is trimmed to nothing and keeps the button disabled.
bool OnboardingView::buttonsEnabled(const OnboardingFeature::State& s)
{
    switch (s.stage) {
    case S::name:
        return !s.userName.trimmed().isEmpty();
    case S::petSelection:
        return !s.petName.isEmpty();
    case S::emailCreation:
        return s.passwordStrength != PasswordStrength::poor;
    case S::recoveryCode:
        return s.hasCopiedSecurityCode;
    default:
        return true;
    }
}

// Tells whether work started from the stage is still under way. Each group of stages has its own
// flag in the state for this. rebuildButtons() uses the answer for both buttons, and
// primaryTapped() uses it to refuse a press.
bool OnboardingView::flowRunning(const OnboardingFeature::State& s)
{
    switch (s.stage) {
    case S::emailLogIn:
    case S::emailCreation:
        return s.authState.authenticationState == AuthenticationState::authenticating;
    case S::recoveryCodeRequest:
        return s.updatingRecoveryCode;
    default:
        return s.isAuthenticating;
    }
}

// Only constructs the screen. render() then gives it its parent, object name, width limit and
// place in the layout, and calls refresh(), so a screen must not count on any of these inside its
// constructor.
OnboardingStageScreen* OnboardingView::makeScreen(OnboardingStage stage)
{
    switch (stage) {
    case S::welcome:
        return new WelcomeScreen(m_store);
    case S::servicesSignIn:
        return new ServicesSignInScreen(m_store, m_maxFrameWidth);
    case S::emailSignIn:
        return new EmailSignInScreen(m_store);
    case S::emailLogIn:
        return new EmailFormScreen(m_store, false);
    case S::emailCreation:
        return new EmailFormScreen(m_store, true);
    case S::emailForgot:
        return new EmailForgotScreen(m_store);
    case S::recoveryCode:
        return new RecoveryCodeScreen(m_store, m_maxFrameWidth);
    case S::recoveryCodeRequest:
        return new RecoveryCodeRequestScreen(m_store);
    case S::name:
        return new NameScreen(m_store);
    case S::petSelection:
        return new PetScreen(m_store);
    case S::permissions:
        return new PermissionsScreen(m_store);
    case S::privacy:
        return new PrivacyScreen(m_store);
    case S::betaTesting:
        return new BetaScreen(m_store);
    case S::allSet:
        return new AllSetScreen(m_store);
    }
    return new WelcomeScreen(m_store);
}

void OnboardingView::render()
{
    const F::State& state = m_store.state();
    // Runs before the buttons are rebuilt further down, so a press that has had its effect gives
    // the button back in this same pass.
    if (m_primaryPending && pendingKey(state) != m_pendingKey)
        m_primaryPending = false;
    bool fresh = false;
    if (m_shownStage != state.stage) {
        m_shownStage = state.stage;
        if (m_screen) {
            m_stageColumn->removeWidget(m_screen);
            // The old screen is not deleted on the spot, because this call may have been started
            // by one of its own controls, for instance a click whose action changed the stage. It
            // is destroyed once control is back in the event loop.
            m_screen->deleteLater();
        }
        m_screen = makeScreen(state.stage);
        connect(m_screen, &OnboardingStageScreen::submitted, this, &OnboardingView::primaryTapped);
        // Changing a widget's parent hides it in Qt, which is why show() is called explicitly once
        // the screen is in the layout.
        m_screen->setParent(this);
        m_screen->setObjectName(onboardingStageName(state.stage));
        m_screen->setMaximumWidth(state.stage == S::welcome ? 600 : int(m_maxFrameWidth));
        m_stageColumn->addWidget(m_screen, 1, Qt::AlignHCenter);
        m_screen->show();
        // The screen has just become the topmost child, and in the overlay arrangement it would
        // cover the mascot. Placing the mascot comes after the width limit has been set, because
        // placeMascot() calculates with it.
        m_mascot->raise();
        placeMascot();
        fresh = true;
    }
    // Called on every pass, also right after the screen was built, so screens whose constructors
    // do not refresh themselves still start from the current state. It precedes the search for a
    // field because it decides which fields are visible.
    m_screen->refresh(state);
    if (fresh) {
        // The new screen's first field takes the keyboard: the old screen's
        // focused control is gone, and what is typed next must not be lost.
        for (QLineEdit* field : m_screen->findChildren<QLineEdit*>()) {
            // Visibility is asked relative to the screen, so this also works before the window
            // itself is shown. Fields in a form that is hidden behind its loader are passed over.
            if (field->isVisibleTo(m_screen) && field->isEnabled()) {
                field->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    rebuildButtons();
    // The progress bars are painted by the view itself and depend on the stage, so the view needs
    // a repaint of its own.
    update();
}

void OnboardingView::rebuildButtons()
{
    const F::State& state = m_store.state();
    // Describes how the buttons look, so they are recreated only when that changes. Typing a name
    // calls this method with each letter but leaves the key the same, and the buttons keep their
    // identity and focus. Whether they are enabled is not part of the key; that is set on the
    // existing buttons further down.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(state.showPrimaryButton)
                            .arg(state.primaryButtonText, state.primaryButtonTrailingIcon.value_or(QString()))
                            .arg(state.showSecondaryButton)
                            .arg(state.secondaryButtonText, state.secondaryButtonLeadingIcon.value_or(QString()));
    // A button with the keyboard that goes away, or waits disabled, leaves
    // it parked on the view, not on whatever control comes next; the primary
    // button takes it back once usable, unless the user moved it meanwhile.
    const auto park = [this](QWidget* button) {
        if (button && button->hasFocus()) {
            setFocus(Qt::OtherFocusReason);
            m_keyboardParked = true;
        }
    };
    // The window's own focus: a question in a window of its own (calendar access)
    // takes the keyboard for a while without moving it off the view.
    if (m_keyboardParked && window()->focusWidget() != this)
        m_keyboardParked = false;
    if (key != m_buttonsKey) {
        m_buttonsKey = key;
        // Has to happen before the deletion: hasFocus() can only be asked of a living button, and
        // Qt would otherwise move the keyboard on to another control by itself.
        park(m_primary);
        park(m_secondary);
        delete m_primary;
        delete m_secondary;
        m_primary = nullptr;
        m_secondary = nullptr;
        // Deleting the buttons has already taken their items out of the row, so what is left are
        // the stretches. takeAt() hands over ownership of each item, which therefore has to be
        // deleted here.
        while (m_buttonRow->count() > 0)
            delete m_buttonRow->takeAt(0);
        m_buttonRow->addStretch();
        if (state.showSecondaryButton) {
            m_secondary = new VelButton(state.secondaryButtonText, state.secondaryButtonLeadingIcon,
                                        VelButtonStyle::secondary, std::nullopt,
                                        [this] { m_store.send(F::SecondaryButtonTapped{}, F::animation()); }, this);
            m_secondary->setAccessibleName(state.secondaryButtonText);
            m_buttonRow->addWidget(m_secondary);
        }
        if (state.showPrimaryButton) {
            m_primary = new VelButton(state.primaryButtonText, std::nullopt, VelButtonStyle::primary,
                                      state.primaryButtonTrailingIcon, [this] { primaryTapped(); }, this);
            m_primary->setAccessibleName(state.primaryButtonText);
            m_buttonRow->addWidget(m_primary);
        }
        m_buttonRow->addStretch();
    }
    // "Go Back" stays usable whatever holds the primary button back, but
    // for a sign-in or an account creation under way: leaving it half-way
    // would strand the account it makes.
    const bool running = flowRunning(state);
    if (m_primary) {
        // Three separate reasons can hold the button back: the stage's input is incomplete, an
        // earlier press is still unanswered, or a flow is running. The last one keeps it disabled
        // even after the pending mark has timed out.
        const bool usable = buttonsEnabled(state) && !m_primaryPending && !running;
        if (!usable)
            park(m_primary);
        m_primary->setEnabled(usable);
    }
    if (m_secondary) {
        // Checking a recovery code also counts as a running flow, but going back from it stays
        // possible. During a log-in or an account creation the same condition disables this
        // button.
        const bool usable = !(running && state.stage != S::recoveryCodeRequest);
        if (!usable)
            park(m_secondary);
        m_secondary->setEnabled(usable);
    }
    // The keyboard returns only if it is still on the view. When a new stage has a text field,
    // render() has already focused that field, so the parked mark was dropped above and the button
    // does not take the keyboard away from it.
    if (m_keyboardParked && m_primary && m_primary->isEnabled() && window()->focusWidget() == this) {
        m_keyboardParked = false;
        m_primary->setFocus(Qt::OtherFocusReason);
    }
}

void OnboardingView::primaryTapped()
{
    // Besides the button's own click, a screen's submitted signal leads here, for example Return
    // in the name field. That path does not pass through the button, so its enabled state has to
    // be checked explicitly.
    if (!m_primary || !m_primary->isEnabled())
        return;
    if (m_primaryPending || !buttonsEnabled(m_store.state()) || flowRunning(m_store.state()))
        return;
    m_primaryPending = true;
    // Taken before the action is sent, because sending may change the state at once. A key taken
    // afterwards would already describe the result, render() would see no difference, and the
    // button would stay disabled until the timeout.
    m_pendingKey = pendingKey(m_store.state());
    m_store.send(F::PrimaryButtonTapped{}, F::animation());
    // Should nothing visible come of the press, the button is given back after
    // a while; a sign-in or account creation it started holds it until its end.
    QPointer<OnboardingView> self(this);
    QTimer::singleShot(2000, this, [self] {
        if (self && self->m_primaryPending) {
            self->m_primaryPending = false;
            self->rebuildButtons();
        }
    });
    // Disables the button right away. If the action changes nothing in the state, no render()
    // follows that would do it.
    rebuildButtons();
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMascot();
}

// Over the screen while the screen's column leaves it the room at the side;
// in a row of its own above the screen otherwise.
void OnboardingView::placeMascot()
{
    if (!m_screen)
        return;
    // Before it is shown the view has no width of its own yet: over, as in a window.
    const int column = std::min(width(), m_screen->maximumWidth());
    // Compares the free strip on one side with the mascot's width. With a view 900 wide and a
    // screen limited to 600, the strip is 150, so a mascot 100 wide fits beside the content; at
    // 700 the strip is only 50 and the mascot gets its own row.
    const bool over = !isVisible() || (width() - column) / 2 >= m_mascot->sizeHint().width();
    // Whether row 1 is occupied serves as the record of the present arrangement: empty means
    // overlay, filled means two rows. When that already matches the wanted one, the layout is left
    // untouched, which matters because this runs on every resize.
    if (m_layers->itemAtPosition(1, 0) == nullptr && over)
        return;
    if (m_layers->itemAtPosition(1, 0) != nullptr && !over)
        return;
    m_layers->removeWidget(m_mascot);
    // Taking the items out of the grid does not delete them, so the same mascot and the same stage
    // column, with the current screen in it, are placed again below.
    m_layers->removeItem(m_stageColumn);
    m_layers->addWidget(m_mascot, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    m_layers->addLayout(m_stageColumn, over ? 0 : 1, 0);
    // In two rows all spare height goes to the screen, and the mascot's row keeps to its natural
    // height. In the overlay case row 1 is empty, so its stretch has to go back to 0 or it would
    // take height from the screen.
    m_layers->setRowStretch(1, over ? 0 : 1);
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::customBackground());
    // No value means either that no stage has been shown yet or that the stage has no step, as
    // with welcome. In both cases only the background is painted.
    const std::optional<int> current = m_shownStage ? step(*m_shownStage) : std::nullopt;
    if (!current)
        return;
    // Four bars at the top centre; the current step's is the long one.
    const double total = 32 + 3 * 16 + 3 * 8;
    // One long bar, three short ones and three gaps make 104. In a view 600 wide the first bar
    // starts at 248; with step 2 current the bars start at 248, 272, 312 and 336, and the last one
    // ends at 352.
    double x = (width() - total) / 2;
    painter.setPen(Qt::NoPen);
    for (int s = 1; s <= 4; ++s) {
        const double w = s == *current ? 32 : 16;
        painter.setBrush(s == *current ? Theme::neutral() : Theme::customLightGray());
        painter.drawRoundedRect(QRectF(x, 32, w, 4), 2, 2);
        // Advances by the width just drawn plus the gap of 8, so the bars after the long one move
        // along with it and the total stays the same for every step.
        x += w + 8;
    }
}
