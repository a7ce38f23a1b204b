/*
 * Checks the app icon choice from the desktop entry on disk up to the buttons of the appearance
 * page. The entry tests hand the code their own home and system folders and compare whole file
 * texts. The tests of the feature and the page put a recording manager into the dependencies, so
 * they see which icons would be applied while the window icon stays as it is. One test runs the
 * live manager instead, against Qt's own data location, and sets the standard icon again at its
 * end.
 */
#include "SettingsFixture.h"

#include "Platform/Settings/TypedSettings.h"
#include "Settings/AppIcon.h"
#include "Settings/AppearanceView.h"
#include "Style/Assets/Assets.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QAccessible>
#include <QTest>

using namespace SettingsTest;

namespace {

// Keeps the icons in call order, so comparing the whole list catches a repeated apply as well as a
// missing one.
class RecordingAppIconManager final : public AppIconManager {
public:
    void apply(AppIcon icon) override { applied.append(icon); }
    QList<AppIcon> applied;
};

// A file that cannot be opened reads as empty text, so a polling caller may ask before the file
// exists.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces the whole file, and closes it on return so that a following read finds all the text. A
// failed ASSERT_TRUE leaves only this helper: the calling test runs on.
void write(const QString& path, const QString& text)
{
    // QFile does not create missing parent folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Both groups have an Icon key: the main one is to change, while the action's list-add has to
// survive.
const QString installedEntry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velbin\nExec=velbin %u\n"
                                              "Icon=com.velbin.Velbin\nMimeType=x-scheme-handler/com.velbin;\n\n"
                                              "[Desktop Action new]\nName=New\nIcon=list-add\n");

class AppIconTest : public SettingsFixture {
protected:
    QString home() const { return TestSupport::testRoot() + QStringLiteral("/home-data"); }
    QString system() const { return TestSupport::testRoot() + QStringLiteral("/system-data"); }
    QString userEntry() const { return home() + QStringLiteral("/applications/com.velbin.Velbin.desktop"); }
    QString systemEntry() const { return system() + QStringLiteral("/applications/com.velbin.Velbin.desktop"); }
};

// The user's entry names the chosen icon; the installed entry and every other
// key stay as they were, and a program that is not installed writes nothing.
TEST_F(AppIconTest, TheDesktopEntryOfTheUserNamesTheChosenIcon)
{
    // With an entry in neither folder there is nothing to edit or copy, so the call reports false.
    EXPECT_FALSE(AppIcons::setDesktopEntryIcon(QStringLiteral("com.velbin.Velbin.Cat"), home(), {system()}));
    EXPECT_FALSE(QFile::exists(userEntry()));

    write(systemEntry(), installedEntry);
    // The installed entry already names the standard icon: no entry of the user's is made.
    EXPECT_TRUE(AppIcons::setDesktopEntryIcon(QStringLiteral("com.velbin.Velbin"), home(), {system()}));
    EXPECT_FALSE(QFile::exists(userEntry()));
    ASSERT_TRUE(AppIcons::setDesktopEntryIcon(QStringLiteral("com.velbin.Velbin.Cat"), home(), {system()}));
    QString expected = installedEntry;
    // The line break in the search text ties the match to the whole value, and the action's Icon
    // line does not match.
    expected.replace(QStringLiteral("Icon=com.velbin.Velbin\n"), QStringLiteral("Icon=com.velbin.Velbin.Cat\n"));
    EXPECT_EQ(readAll(userEntry()), expected);
    EXPECT_EQ(readAll(systemEntry()), installedEntry);

    // Again: the user's own entry is edited in place (its own Exec kept).
    write(userEntry(), QStringLiteral("[Desktop Entry]\nName=Velbin\nExec=\"/home/a/velbin\" %u\nIcon=old\n"));
    // The installed entry still exists with another Exec, so keeping this one shows that the
    // user's entry goes before it.
    ASSERT_TRUE(AppIcons::setDesktopEntryIcon(QStringLiteral("com.velbin.Velbin.Dog"), home(), {system()}));
    EXPECT_EQ(readAll(userEntry()),
              QStringLiteral("[Desktop Entry]\nName=Velbin\nExec=\"/home/a/velbin\" %u\nIcon=com.velbin.Velbin.Dog\n"));

    // An entry without an icon gets one in its main group, not in an action.
    write(userEntry(), QStringLiteral("[Desktop Entry]\nName=Velbin\n\n[Desktop Action new]\nName=New\n"));
    ASSERT_TRUE(AppIcons::setDesktopEntryIcon(QStringLiteral("com.velbin.Velbin"), home(), {system()}));
    // The new key follows the group's last key, ahead of the blank line that separates the groups.
    EXPECT_EQ(readAll(userEntry()), QStringLiteral("[Desktop Entry]\nName=Velbin\nIcon=com.velbin.Velbin\n\n"
                                                   "[Desktop Action new]\nName=New\n"));
}

// Looping over all() makes an icon added there need a stored name that reads back, an asset and a
// drawable image.
TEST_F(AppIconTest, TheStoredNamesReadBackAndAnUnknownOneIsTheStandardIcon)
{
    for (AppIcon icon : AppIcons::all()) {
        EXPECT_EQ(AppIcons::fromStoredName(AppIcons::storedName(icon)), icon);
        EXPECT_TRUE(Assets::contains(AppIcons::assetName(icon)));
        EXPECT_FALSE(AppIcons::icon(icon).isNull());
    }
    EXPECT_EQ(AppIcons::fromStoredName(QStringLiteral("parrot")), AppIcon::standard);
    EXPECT_EQ(AppIcons::current(), AppIcon::standard);
}

// A tap stores the choice in the user defaults and shows it through the manager.
TEST_F(AppIconTest, ATappedIconIsStoredAndApplied)
{
    auto manager = std::make_shared<RecordingAppIconManager>();
    arch::TestStore<AppearanceFeature> store(AppearanceFeature::State{}, [&](arch::DependencyValues& d) {
        install(d);
        // Set after install(), so the recording manager is the one that counts.
        d.set<AppIconManagerProvider>(manager);
    });
    store.send(AppearanceFeature::AppIconButtonTapped{AppIcon::cat},
               [](AppearanceFeature::State& s) { s.appIcon.set(QStringLiteral("cat")); });
    store.finish();
    EXPECT_EQ(manager->applied, QList<AppIcon>{AppIcon::cat});
    // Pending writes of shared values have to land before the setting is read by its key.
    arch::flushSharedFiles();
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("appIcon")), QVariant(QStringLiteral("cat")));
    EXPECT_EQ(AppIcons::current(), AppIcon::cat);
}

// The live manager changes the window icon of the program and the user's entry.
TEST_F(AppIconTest, TheLiveManagerSetsTheWindowIconAndTheDesktopEntry)
{
    // The live manager takes no folder, so the entry has to lie where Qt resolves the user's data.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    write(dataHome + QStringLiteral("/applications/com.velbin.Velbin.desktop"), installedEntry);
    // QIcon has no equality operator, so icons are compared by their pixels at one fixed size.
    const QImage dog = AppIcons::icon(AppIcon::dog).pixmap(64, 64).toImage();
    AppIconManager::live()->apply(AppIcon::dog);
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(64, 64).toImage(), dog);
    // The window icon is checked at once, but the entry is polled because its write may end after
    // apply() returns.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return readAll(dataHome + QStringLiteral("/applications/com.velbin.Velbin.desktop"))
            .contains(QStringLiteral("\nIcon=com.velbin.Velbin.Dog\n"));
    }, 5000));
    // The window icon belongs to the whole process and would otherwise carry over into later
    // tests.
    AppIconManager::live()->apply(AppIcon::standard);
    EXPECT_NE(QGuiApplication::windowIcon().pixmap(64, 64).toImage(), dog);
    // Gives the second write time to end before the teardown; the result does not decide the test.
    TestSupport::waitUntil([&] {
        return readAll(dataHome + QStringLiteral("/applications/com.velbin.Velbin.desktop"))
            .contains(QStringLiteral("\nIcon=com.velbin.Velbin\n"));
    }, 5000);
}

// The page marks the stored icon, follows other writers, and a click chooses.
TEST_F(AppIconTest, TheAppearancePageOffersTheIconsAndMarksTheChosenOne)
{
    auto manager = std::make_shared<RecordingAppIconManager>();
    const arch::DependencyValues values = arch::derivedDependencies([&](arch::DependencyValues& d) {
        install(d);
        d.set<AppIconManagerProvider>(manager);
    });
    // Declared before the store and the page, so the dependencies stay current until both are
    // destroyed.
    const arch::DependencyScope scope(values);
    arch::Store<AppearanceFeature> store(AppearanceFeature::State{}, [&](arch::DependencyValues& d) {
        install(d);
        d.set<AppIconManagerProvider>(manager);
    });
    AppearanceView page(store);
    // The checks below go by position: 0 is standard, 1 is cat and 2 is dog.
    ASSERT_EQ(page.iconButtons().size(), 3);
    QStringList names;
    for (QAbstractButton* button : page.iconButtons())
        names << button->accessibleName();
    EXPECT_EQ(names, (QStringList{"Default app icon", "Cat app icon", "Dog app icon"}));
    EXPECT_EQ(page.markedIcon(), AppIcon::standard);
    EXPECT_EQ(page.iconButtons().at(0)->accessibleDescription(), QStringLiteral("Selected"));

    // The chosen icon is the checked one to a screen reader; only one is.
    auto checked = [&] {
        QList<bool> states;
        for (QAbstractButton* button : page.iconButtons()) {
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(button);
            // A button without an accessible interface counts as unchecked. The list keeps one
            // value for each button, so two checked at once would show.
            states << (heard && heard->state().checkable && heard->state().checked);
        }
        return states;
    };
    EXPECT_EQ(checked(), (QList<bool>{true, false, false}));

    QTest::mouseClick(page.iconButtons().at(2), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return manager->applied == QList<AppIcon>{AppIcon::dog}; }));
    EXPECT_EQ(page.markedIcon(), AppIcon::dog);
    EXPECT_EQ(page.iconButtons().at(2)->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_TRUE(page.iconButtons().at(0)->accessibleDescription().isEmpty());
    EXPECT_EQ(checked(), (QList<bool>{false, false, true}));
    // A second click on the chosen one leaves it chosen.
    QTest::mouseClick(page.iconButtons().at(2), Qt::LeftButton);
    // A plain checkable button would uncheck itself here, giving three times false.
    EXPECT_EQ(checked(), (QList<bool>{false, false, true}));

    // Written straight to the setting, with no action sent to the store. The checks follow without
    // a wait, so the page has to update within this call.
    AppIcons::setting().set(QStringLiteral("cat"));
    EXPECT_EQ(page.iconButtons().at(1)->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_EQ(checked(), (QList<bool>{false, true, false}));
    for (bool dark : {false, true}) {
        useAppearance(dark);
        page.resize(520, 640);
        page.show();
        // Lets the pending layout and painting happen before the picture is taken.
        QApplication::processEvents();
        TestSupport::saveScreenshot(&page, QStringLiteral("settings-appearance-app-icon-%1").arg(dark ? "dark" : "light"));
    }
    // The loop ends on dark, so light is put back.
    useAppearance(false);
}

} // namespace
