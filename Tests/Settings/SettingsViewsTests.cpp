/*
 * Drives the settings widgets with clicks, keys and synthetic events, then checks what lands in
 * the widgets, the shared records, the stored settings and the user database. SettingsViewTest
 * puts a dependency scope in force and makes one SettingsFeature store inside it; the tests build
 * their pages on that store or on parts scoped from it. ProfileViewTest adds a profile page whose
 * window closing and folder choice are replaced by test callbacks. Widget updates are mostly read
 * straight after the write that causes them, while saves and account work are awaited. Teardown
 * releases pages, store and scope in the reverse order of their making.
 */
#include "SettingsFixture.h"

#include "App/SettingsWindow.h"
#include "Components/Alert/AlertView.h"
#include "Components/Controls/TickedSlider.h"
#include "Platform/Settings/TypedSettings.h"
#include "Settings/AboutPageView.h"
#include "Settings/AppearanceView.h"
#include "Settings/ConnectionsSettingsView.h"
#include "Settings/DataAndSyncView.h"
#include "Settings/DebugPageView.h"
#include "Settings/GeneralSettings/GeneralSettingsView.h"
#include "Settings/ProfileCardView.h"
#include "Settings/ProfileView.h"
#include "Settings/SettingsView.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Theme/Theme.h"
#include "Utilities/UserDefaultsManager.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace SettingsTest;
using S = SettingsFeature;
using P = ProfileFeature;

namespace {

// Texts shown or spoken under the page that are a catalog key rather than its
// wording ("cloudSyncDescription"): a lower-case word run into capitalised ones.
QStringList rawKeys(const QWidget* root)
{
    // The anchors make the whole text match, so "cloudSyncDescription" is caught as cloud, Sync,
    // Description, while "Profile" (capital first) and "Data & Sync" (spaces) are not. At least
    // one capitalised part is required, so a plain word such as "profile" does not count as a key.
    static const QRegularExpression key(QStringLiteral("^[a-z]+(?:[A-Z][a-z0-9]*)+$"));
    QStringList found;
    // Only the match ignores surrounding blanks; the report quotes the text as it stands, after
    // the widget's class name, so that a failure shows where to look.
    const auto check = [&](const QWidget* widget, const QString& text) {
        if (key.match(text.trimmed()).hasMatch())
            found << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), text);
    };
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        // Asks whether the widget would show if the root did, so the result does not depend on the
        // root being on screen. Widgets on hidden parts of a page are skipped.
        if (!widget->isVisibleTo(root))
            continue;
        // The casts also accept subclasses, so check boxes and custom buttons have their texts
        // read. The accessible texts below are read for every visible widget, and one widget can
        // therefore be listed more than once.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            check(widget, label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            check(widget, button->text());
        check(widget, widget->accessibleName());
        check(widget, widget->accessibleDescription());
    }
    return found;
}

// Pages are made in the test body, which runs with the fixture's services.
class SettingsViewTest : public SettingsFixture {
protected:
    // These three depend on each other from top to bottom: the scope is made from the values, and
    // the store is made while the scope is in force.
    arch::DependencyValues values;
    std::unique_ptr<arch::DependencyScope> scope;
    std::shared_ptr<arch::Store<SettingsFeature>> store;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        values = arch::derivedDependencies([this](arch::DependencyValues& d) {
            install(d);
            d.set<UserDefaultsManager>(UserDefaultsManager::liveValue());
            // Answers true without opening anything, so a link followed through this provider
            // starts no browser during a test.
            d.set<arch::OpenURLProvider>([](const QUrl&) { return true; });
        });
        // Has to exist before the store is made. It is held in a member rather than a local so
        // that it stays in force for the test body, where the pages are built.
        scope = std::make_unique<arch::DependencyScope>(values);
        store = std::make_shared<arch::Store<SettingsFeature>>(S::State{}, modifier());
    }
    void TearDown() override
    {
        // Pending tasks are run out while the store and the dependencies they may use still exist.
        // Releasing the store first would leave them to finish against something already gone.
        tasks->drain();
        store.reset();
        scope.reset();
        SettingsFixture::TearDown();
    }

    arch::Store<ProfileFeature> profileStore() const
    {
        // Gives a store that sees only profileState and wraps its actions as ProfileAction for the
        // parent. It holds no separate state, so the tests can call this afresh inside a wait and
        // read the current values.
        return store->scope<ProfileFeature>(&S::State::profileState, arch::caseOf<S::Action, S::ProfileAction>());
    }
};

TEST_F(SettingsViewTest, TheSidebarSelectsThePageAndEveryPageIsDrawnInLightAndDark)
{
    // Two years of membership and a true betaTester entry earn both badges, and the record is set
    // before the window is made so that the card has them from the start.
    UserInfo user = storeUser(QStringLiteral("Ada Lovelace"), QStringLiteral("ada"), QStringLiteral("ada@example.com"));
    user.memberSince = Date::fromQDateTime(QDateTime::currentDateTime().addYears(-2));
    user.badges = QMap<QString, bool>{{QStringLiteral("betaTester"), true}};
    SharedKey::userInfo().set(user);

    SettingsWindow window(*store);
    window.show();
    SettingsView* view = window.settingsView();
    EXPECT_EQ(window.size(), QSize(800, 500));
    EXPECT_EQ(view->selectedButton(), QStringLiteral("Profile"));
    // Asserted rather than expected, because the code below indexes the buttons from 0 to 5.
    ASSERT_EQ(view->sidebarButtons().size(), 6);
    EXPECT_TRUE(qobject_cast<ProfileView*>(view->page()));
    // 0.25 is the fill of the selected entry; the hover test below expects 0.1 for one that is
    // merely pointed at.
    EXPECT_EQ(view->sidebarButtons().at(0)->backgroundColor(), Theme::withOpacity(Theme::customGray(), 0.25));
    // Connections and Data & Sync share their tile colour.
    EXPECT_EQ(view->sidebarButtons().at(2)->tileColor(), view->sidebarButtons().at(4)->tileColor());
    EXPECT_TRUE(view->profileCard()->showsOneYearBadge());
    EXPECT_TRUE(view->profileCard()->showsBetaTesterBadge());

    // One row for each sidebar entry: its index among the buttons, its title, the exact class of
    // its page and the part of the screenshot name that tells it apart.
    const struct {
        int entry;
        QString title;
        const QMetaObject* page;
        QString shot;
    } pages[] = {
        {0, QStringLiteral("Profile"), &ProfileView::staticMetaObject, QStringLiteral("profile")},
        {1, QStringLiteral("General"), &GeneralSettingsView::staticMetaObject, QStringLiteral("general")},
        {2, QStringLiteral("Connections"), &ConnectionsSettingsView::staticMetaObject, QStringLiteral("connections")},
        {3, QStringLiteral("Appearance"), &AppearanceView::staticMetaObject, QStringLiteral("appearance")},
        {4, QStringLiteral("Data & Sync"), &DataAndSyncView::staticMetaObject, QStringLiteral("data-and-sync")},
        {5, QStringLiteral("About"), &AboutPageView::staticMetaObject, QStringLiteral("about")},
    };
    for (bool dark : {false, true}) {
        useAppearance(dark);
        // A window made in the scheme, as the app makes its windows.
        SettingsWindow themed(*store);
        themed.show();
        // From here view points into a window that dies at the end of this pass, so it has to be
        // pointed back at the first window after the loop.
        view = themed.settingsView();
        for (const auto& page : pages) {
            QTest::mouseClick(view->sidebarButtons().at(page.entry), Qt::LeftButton);
            EXPECT_EQ(view->selectedButton(), page.title);
            ASSERT_TRUE(view->page());
            // Comparing meta objects demands this very class, where a qobject_cast would also
            // accept a subclass.
            EXPECT_EQ(view->page()->metaObject(), page.page) << page.title.toStdString();
            // The titles differ, so this proves that the clicked entry is selected and that the
            // earlier one has let go.
            for (SettingsSidebarButton* button : view->sidebarButtons())
                EXPECT_EQ(button->isSelected(), button->title() == page.title);
            EXPECT_EQ(view->sidebar()->width(), SettingsView::sidebarWidth);
            EXPECT_EQ(themed.size(), QSize(800, 500));
            // Lets work started by opening the page finish, so that the texts and the screenshot
            // show the settled page.
            tasks->drain();
            // Comparing the joined list with an empty string, instead of testing for emptiness,
            // makes a failure print the offending texts.
            EXPECT_EQ(rawKeys(&themed).join(QStringLiteral("; ")).toStdString(), "") << page.title.toStdString();
            TestSupport::saveScreenshot(&themed, QStringLiteral("settings-%1-%2").arg(page.shot, dark ? "dark" : "light"));
        }
    }
    useAppearance(false);
    // The view used in the loop was destroyed with its window; the first window is still open and
    // takes over.
    view = window.settingsView();
    // No entry leads to the developer page, but its selection shows it; an
    // unknown one leaves the page area empty.
    SharedKey::allAreas().withLock([](auto& areas) {
        Area area;
        area.id = QStringLiteral("A1");
        area.title = QStringLiteral("Home");
        areas.set(area);
    });
    view->setSelectedButton(QStringLiteral("Debug"));
    EXPECT_TRUE(qobject_cast<DebugPageView*>(view->page()));
    TestSupport::saveScreenshot(&window, QStringLiteral("settings-debug-light"));
    view->setSelectedButton(QStringLiteral("Nothing"));
    EXPECT_EQ(view->page(), nullptr);
    // The sidebar must not spread into the space that the absent page leaves.
    EXPECT_EQ(view->sidebar()->width(), SettingsView::sidebarWidth);
}

TEST_F(SettingsViewTest, HoverShowsTheLightFillOnlyOnEntriesNotSelected)
{
    SettingsView view(*store, QStringLiteral("Profile"));
    view.resize(800, 500);
    view.show();
    SettingsSidebarButton* profile = view.sidebarButtons().at(0);
    SettingsSidebarButton* general = view.sidebarButtons().at(1);
    // Sent directly to the button, the event needs no real pointer movement, and sendEvent returns
    // only after it is handled, so the colour can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(general, &enter);
    EXPECT_EQ(general->backgroundColor(), Theme::withOpacity(Theme::customGray(), 0.1));
    // Selection outranks hover: the selected entry keeps its 0.25 fill under the pointer instead
    // of fading to 0.1.
    QApplication::sendEvent(profile, &enter);
    EXPECT_EQ(profile->backgroundColor(), Theme::withOpacity(Theme::customGray(), 0.25));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(general, &leave);
    EXPECT_EQ(general->backgroundColor(), QColor(Qt::transparent));
}

TEST_F(SettingsViewTest, TheSettingsStateOutlivesTheWindow)
{
    {
        // The inner block destroys the window before the state is read, so what is compared later
        // has outlived it.
        SettingsWindow window(*store);
        window.settingsView()->setSelectedButton(QStringLiteral("Appearance"));
        auto* appearance = qobject_cast<AppearanceView*>(window.settingsView()->page());
        ASSERT_TRUE(appearance);
        EXPECT_EQ(appearance->slider()->slider()->accessibleName(), QStringLiteral("Text Size"));
        appearance->slider()->setValue(1.05);
        // The step action is what an arrow key triggers on a slider, so the change takes the route
        // of user input.
        appearance->slider()->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // A copy taken before the second window opens; the equality then shows that merely opening a
    // window changes nothing in the state.
    const S::State kept = store->state();
    SettingsWindow again(*store);
    EXPECT_EQ(store->state(), kept);
    // Guards the comparison above: had the slider not changed anything, two default states would
    // be equal as well.
    EXPECT_NE(kept.appearanceState.fontSizeFactor.value(), 1.0);
}

TEST_F(SettingsViewTest, TheProfileCardFollowsTheRecordAndItsBadgeRules)
{
    // Made before any record is set, so each check below depends on the living card following the
    // shared record.
    ProfileCardView card;
    UserInfo user = UserInfo::empty();
    user.userName = QStringLiteral("Ada");
    // Exactly one year ago at this moment, so by the time the card looks the year is complete and
    // the badge is due.
    user.memberSince = Date::fromQDateTime(QDateTime::currentDateTime().addYears(-1));
    SharedKey::userInfo().set(user);
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("Ada"));
    EXPECT_EQ(card.memberSinceLabel()->text(), ProfileCardView::memberSinceText(user.memberSince));
    EXPECT_TRUE(card.showsOneYearBadge());
    // One minute short of a year. The margin is wide enough that the year does not become complete
    // while the test runs.
    user.memberSince = Date::fromQDateTime(QDateTime::currentDateTime().addYears(-1).addSecs(60));
    SharedKey::userInfo().set(user);
    EXPECT_FALSE(card.showsOneYearBadge());
    // No map at all, an entry that is false and an entry that is true: only the last earns the
    // badge, so the presence of the key is not enough.
    const std::optional<QMap<QString, bool>> badges[] = {std::nullopt, QMap<QString, bool>{{"betaTester", false}},
                                                         QMap<QString, bool>{{"betaTester", true}}};
    const bool expected[] = {false, false, true};
    for (int i = 0; i < 3; ++i) {
        user.badges = badges[i];
        SharedKey::userInfo().set(user);
        EXPECT_EQ(card.showsBetaTesterBadge(), expected[i]) << i;
    }
    EXPECT_EQ(ProfileCardView::memberSinceText(Date::fromQDateTime(QDateTime(QDate(2025, 3, 7), QTime(12, 0)))),
              QStringLiteral("07 Mar 2025"));
}

// Both open pages follow one text size and typography, and both survive a restart.
TEST_F(SettingsViewTest, TextSizeAndTypographyChangeEveryOpenPageAndPersist)
{
    FontManager::shared().followStoredSettings(); // as the app does at start
    auto appearanceStore =
        store->scope<AppearanceFeature>(&S::State::appearanceState, arch::caseOf<S::Action, S::AppearanceAction>());
    AppearanceView first(appearanceStore);
    AppearanceView second(appearanceStore);
    EXPECT_DOUBLE_EQ(first.slider()->value(), 1.0);
    EXPECT_EQ(first.markedDesign(), FontDesign::Rounded);
    // Both pages start at factor 1.0, so the size read from the first can serve as the baseline
    // for the second.
    const double before = first.textSizeHeading()->font().pointSizeF();

    // One step is worth 0.05, taking the factor from 1.0 to 1.05. The same number is then looked
    // for in the shared key, the other page's slider and the font manager.
    first.slider()->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(SharedKey::fontSizeFactor().value(), 1.05);
    EXPECT_DOUBLE_EQ(second.slider()->value(), 1.05);
    EXPECT_DOUBLE_EQ(FontManager::shared().fontFactor(), 1.05);
    EXPECT_GT(second.textSizeHeading()->font().pointSizeF(), before);

    QTest::mouseClick(first.designButtons().at(1), Qt::LeftButton); // Serif
    EXPECT_EQ(second.markedDesign(), FontDesign::Serif);
    // The design is stored as the text "serif", not as an enum number, so renaming that text would
    // orphan settings already saved.
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("fontDesign")), QVariant(QStringLiteral("serif")));
    for (bool dark : {false, true}) {
        useAppearance(dark);
        first.resize(520, 500);
        // For a page of 520 by 500 this is the pixel at (260, 498), near the bottom edge, where
        // the theme's background must show. The page was built before the scheme changed, so it
        // has to repaint itself.
        EXPECT_EQ(first.grab().toImage().pixelColor(first.width() / 2, first.height() - 2), Theme::customBackground());
        TestSupport::saveScreenshot(&first, QStringLiteral("settings-appearance-serif-%1").arg(dark ? "dark" : "light"));
    }

    // Imitates a restart. The flush must come before the clear: the cleared registry has to find
    // the values in storage when they are next read.
    arch::flushSharedFiles();
    arch::SharedRegistry::instance().clear();
    // Puts the running font manager back to its defaults, so that 1.05 and Serif below can only
    // have come from the stored settings.
    FontManager::shared().setFontDesign(FontDesign::Default);
    FontManager::shared().setFontFactor(1.0);
    FontManager::shared().followStoredSettings();
    EXPECT_DOUBLE_EQ(SharedKey::fontSizeFactor().value(), 1.05);
    EXPECT_DOUBLE_EQ(FontManager::shared().fontFactor(), 1.05);
    EXPECT_EQ(FontManager::shared().fontDesign(), FontDesign::Serif);
}

TEST_F(SettingsViewTest, GeneralSwitchesWriteTheirKeysAndFollowOtherWriters)
{
    auto generalStore = store->scope<GeneralSettingsFeature>(&S::State::generalSettingsState,
                                                             arch::caseOf<S::Action, S::GeneralSettingsAction>());
    GeneralSettingsView page(generalStore);
    page.resize(520, 500);
    page.show();
    // The starting values matter to the steps below: the summary is off, the pet is on, and there
    // is nothing for the reset button to do.
    EXPECT_FALSE(page.daySummaryToggle()->isChecked());
    EXPECT_TRUE(page.petToggle()->isChecked());
    EXPECT_FALSE(page.resetButton()->isEnabled());

    page.daySummaryToggle()->click();
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("showDaySummary")), QVariant(true));
    // Written past the page, straight to the shared key; the switch has to follow without being
    // clicked.
    SharedKey::showPet().set(false); // another part of the app
    EXPECT_FALSE(page.petToggle()->isChecked());
    // The reset button is enabled while showTutorial is false. Clicking it sets the key back to
    // true, which in turn disables the button again.
    SharedKey::showTutorial().set(false);
    EXPECT_TRUE(page.resetButton()->isEnabled());
    QTest::mouseClick(page.resetButton(), Qt::LeftButton);
    EXPECT_TRUE(SharedKey::showTutorial().value());
    EXPECT_FALSE(page.resetButton()->isEnabled());
}

class ProfileViewTest : public SettingsViewTest {
protected:
    // Counts the requests to close the window, so a test can tell none from one and one from two.
    int dismissals = 0;
    std::unique_ptr<ProfileView> page;
    // Called by a test after it has stored or signed up its user, so that the page opens on that
    // record.
    void open()
    {
        page = std::make_unique<ProfileView>(profileStore());
        page->setDismissWindow([this] { ++dismissals; });
        // Answers with the test folder at once, where a real folder dialog would block the test.
        // The sign-out test looks for its exported file there.
        page->setFolderPicker([](QWidget*) { return std::optional<QString>(TestSupport::testRoot()); });
        page->resize(520, 500);
        page->show();
    }
    void TearDown() override
    {
        // The page goes first, because it works on a store that the base teardown releases.
        page.reset();
        SettingsViewTest::TearDown();
    }
};

TEST_F(ProfileViewTest, TheFieldsShowTheRecordAndSaveEachEdit)
{
    storeUser(QStringLiteral("Ada"), QStringLiteral("ada"), QStringLiteral("ada@example.com"));
    open();
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Ada"));
    EXPECT_EQ(page->nicknameField()->text(), QStringLiteral("ada"));
    EXPECT_EQ(page->accountLine()->text(), ProfileView::accountText(QStringLiteral("ada@example.com")));
    page->nameField()->setFocus();
    // The key arrives as a lower-case m at the end of the text, turning "Ada" into "Adam".
    QTest::keyClick(page->nameField(), Qt::Key_M);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::userInfo().value().userName == QStringLiteral("Adam"); }));
    // Read from the database as well, since the shared record alone would not prove that the edit
    // was saved.
    EXPECT_EQ(awaitTask(data.userDB.fetchUserInfo()).userName, QStringLiteral("Adam"));
    // A change of the record elsewhere reaches the fields.
    UserInfo changed = SharedKey::userInfo().value();
    changed.nickname = QStringLiteral("countess");
    SharedKey::userInfo().set(changed);
    EXPECT_EQ(page->nicknameField()->text(), QStringLiteral("countess"));
}

// Typing on while the first keys are still being saved: the first save's
// record coming back does not take keys out of the field.
TEST_F(ProfileViewTest, KeysTypedWhileEarlierKeysAreSavedAreKept)
{
    storeUser(QStringLiteral("Ada"), QStringLiteral("ada"), QStringLiteral("ada@example.com"));
    open();
    page->nameField()->setFocus();
    // The field now reads "Adams", while the record set next still says "Adam". If that older
    // record were copied into the field, the s would be lost and typing "on" would give "Adamon".
    QTest::keyClicks(page->nameField(), QStringLiteral("ms"));
    // What the save of "Adam" puts in the shared record when it ends.
    UserInfo first = SharedKey::userInfo().value();
    first.userName = QStringLiteral("Adam");
    SharedKey::userInfo().set(first);
    QTest::keyClicks(page->nameField(), QStringLiteral("on"));
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Adamson"));
    // Every save has ended and the shared record holds the last one's text
    // (the saves end on the window's thread in any order).
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // Both conditions are needed: with the right name but a save still running, an older text
        // could yet arrive, and an idle moment alone does not show that the last text won.
        return profileStore().state().savesRunning == 0
            && SharedKey::userInfo().value().userName == QStringLiteral("Adamson");
    }));
    // Handles events still queued, so that a late update of the field would show up before the
    // final checks.
    QApplication::processEvents();
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Adamson"));
    EXPECT_EQ(awaitTask(data.userDB.fetchUserInfo()).userName, QStringLiteral("Adamson"));
    EXPECT_EQ(SharedKey::userInfo().value().userName, QStringLiteral("Adamson"));
}

TEST_F(ProfileViewTest, TheDeletionIsConfirmedWithThePasswordBeforeTheWindowCloses)
{
    // A real account is needed here, because the deletion checks the password against it.
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"));
    open();
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(dismissals, 0); // the alert first
    ASSERT_TRUE(page->deletionAlert());
    for (bool dark : {false, true}) {
        useAppearance(dark);
        TestSupport::saveScreenshot(page->deletionAlert(), QStringLiteral("settings-profile-delete-alert-%1").arg(dark ? "dark" : "light"));
    }
    useAppearance(false);
    // A wrong password must leave everything as it was: the alert stays open with its failure
    // text, the window is not dismissed and the user remains signed in.
    page->deletionPasswordField()->setText(QStringLiteral("wrong-pass"));
    page->deletionAlert()->actionButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !profileStore().state().isDeletingAccount; }, 5000));
    EXPECT_TRUE(page->deletionAlert());
    EXPECT_TRUE(page->deletionFailedLabel()->isVisibleTo(page->deletionAlert()));
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(signedIn());

    // The second attempt uses the same alert, so a failure must leave its field and button usable.
    page->deletionPasswordField()->setText(QStringLiteral("secret-pass-1"));
    page->deletionAlert()->actionButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dismissals == 1; }, 5000));
    EXPECT_FALSE(profileStore().state().showAccountDeletionAlert);
    EXPECT_FALSE(signedIn());
}

TEST_F(ProfileViewTest, CancellingTheDeletionKeepsTheAccountAndTheWindow)
{
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"));
    open();
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(page->deletionAlert());
    page->deletionAlert()->cancelButton()->click();
    EXPECT_FALSE(profileStore().state().showAccountDeletionAlert);
    // The state flag drops at once, but the widget may go later, by being deleted or by being
    // hidden. The null test comes first so that a vanished alert is not dereferenced.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->deletionAlert() || !page->deletionAlert()->isVisible(); }));
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(signedIn());
}

TEST_F(ProfileViewTest, SignOutWithSyncOffAsksThenExportsThenCloses)
{
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"));
    open();
    QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
    // Unlike the deletion alert, this one is waited for, since it need not be there when the click
    // returns.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->signOutAlert() != nullptr; }, 5000));
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(page->exportFirstToggle()->isChecked());
    TestSupport::saveScreenshot(page->signOutAlert(), QStringLiteral("settings-profile-signout-alert-light"));
    page->signOutAlert()->actionButton()->click();
    // The window is asked to close as soon as the alert is confirmed; the sign-out itself may end
    // later and is awaited separately.
    EXPECT_EQ(dismissals, 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !signedIn(); }, 5000));
    EXPECT_TRUE(QFile::exists(TestSupport::testRoot() + QStringLiteral("/AppData.json")));

    // With sync on the sign-out closes the window at once.
    signUp(QStringLiteral("bob@example.com"), QStringLiteral("secret-pass-2"));
    SharedKey::cloudSync().set(true);
    QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dismissals == 2; }, 5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !signedIn(); }, 5000));
}

} // namespace
