/*
 * Shows the pet's widgets off the real reducer and checks what they paint, how they react to
 * clicks, keys and hover, and what gets saved. The first tests render PetView alone, with no
 * record behind it. The rest seed a record, open the sheet or the card on it and act as a user
 * would. Saves and animations finish later, so results are awaited with waitUntil before they are
 * read. Tests that change the application's palette or appearance put it back, since all tests in
 * the process share it.
 */
#include "PetTestSupport.h"

#include "Components/Support.h"

#include "Components/Buttons/VelIconButton.h"
#include "Pet/PetCardView.h"
#include "Pet/PetEditorView.h"
#include "Pet/PetItemView.h"
#include "Pet/PetView.h"
#include "Pet/PetsDisplay.h"
#include "Style/Assets/Assets.h"
#include "Style/Theme/DesktopColorScheme.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <sqlite3.h>

using PetTest::petStore;
using PetTest::wait;
using TestSupport::waitUntil;

namespace {

const QStringList pets = {"dog", "cat"};
// The missing value stands for wearing nothing, so the loops below cover bare pets too.
const QList<std::optional<QString>> hats = {std::nullopt, "cap", "pirate-hat", "sorcerer-hat"};
const QList<std::optional<QString>> collars = {std::nullopt, "red-collar", "white-collar", "yellow-collar"};

// Layers are listed from the bottom up. The table also shows that "none" and a missing value both
// add no layer, and that an unknown pet is drawn as a bare dog, whatever it wears.
TEST(PetView, DrawsThePetThenTheHatThenTheCollar)
{
    struct Case {
        QString pet;
        std::optional<QString> hat, collar;
        QStringList layers;
    };
    const Case cases[] = {
        {"cat", "sorcerer-hat", "yellow-collar", {"cat-still-facing-left", "cat-sorcerer-hat", "cat-yellow-collar"}},
        {"dog", std::nullopt, std::nullopt, {"dog-still-facing-left"}},
        {"dog", "none", "red-collar", {"dog-still-facing-left", "dog-red-collar"}},
        {"parrot", "cap", "red-collar", {"dog-still-facing-left"}},
    };
    for (const Case& c : cases) {
        PetView view(c.pet, c.hat, c.collar);
        EXPECT_EQ(view.layers(), c.layers) << c.pet.toStdString();
    }
}

// Every layer shares the pet's frame: nothing is cut at the frame's edge,
// whichever pet, hat and collar, at any size.
TEST(PetView, EveryPetHatAndCollarFitsTheFrameAtEverySize)
{
    // Each size is tried with all 2 x 4 x 4 = 32 combinations.
    for (int side : {36, 60, 128, 300}) {
        for (const QString& pet : pets)
            for (const auto& hat : hats)
                for (const auto& collar : collars) {
                    PetView view(pet, hat, collar);
                    // Leaves 10 pixels round the pet on each side, so that anything drawn too far
                    // out lands on the image and is not cut off.
                    view.resize(side + 20, side + 20);
                    const QImage image = ComponentTest::render(&view);
                    // For side 36 the view is 56 wide, the pet has pixels 10 to 45 and the frame
                    // takes in 9 to 46.
                    const QRect frame(9, 9, side + 2, side + 2); // antialiasing may touch the next pixel
                    int inside = 0;
                    for (int x = 0; x < image.width(); ++x)
                        for (int y = 0; y < image.height(); ++y) {
                            const int alpha = qAlpha(image.pixel(x, y));
                            // Outside the frame a pixel must be fully transparent. ASSERT ends the
                            // test at the first stray one, which spares a message for each pixel.
                            if (!frame.contains(x, y))
                                ASSERT_EQ(alpha, 0) << side << pet.toStdString() << x << "," << y;
                            else if (alpha > 0)
                                ++inside;
                        }
                    // An empty picture would pass the check outside the frame, so more than a
                    // fifth of the square must be painted: over 259 pixels for side 36.
                    EXPECT_GT(inside, side * side / 5);
                    const QString name = QStringLiteral("%1 %2 %3").arg(pet, hat.value_or("-"), collar.value_or("-"));
                    // One layer for the pet and one for each thing worn, so 1 to 3.
                    EXPECT_EQ(view.layers().size(), 1 + (hat ? 1 : 0) + (collar ? 1 : 0)) << name.toStdString();
                }
    }
}

// The animation follows show and hide, so a hidden pet costs no repaints.
TEST(PetView, BreathesOnlyWhileShown)
{
    PetView view("dog", "cap", "red-collar");
    view.resize(80, 80);
    EXPECT_NE(view.animation()->state(), QAbstractAnimation::Running);
    view.show();
    EXPECT_EQ(view.animation()->state(), QAbstractAnimation::Running);
    view.hide();
    EXPECT_NE(view.animation()->state(), QAbstractAnimation::Running);
}

// A shown pet keeps breathing: the picture it paints changes from frame to frame.
TEST(PetView, AShownPetPaintsEachBreathAnew)
{
    PetView view("cat", "pirate-hat", "white-collar");
    view.resize(80, 80);
    view.show();
    // The first picture is taken once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage first = view.grab().toImage();
    // Two frames in a row may look alike, so it keeps grabbing until one differs.
    EXPECT_TRUE(waitUntil([&] { return view.grab().toImage() != first; })) << "the pet stands still";
}

// The pet at rest after its pet, hat, collar or size changed is the one a new view paints.
TEST(PetView, AChangedPetPaintsAsANewViewOfIt)
{
    struct Case {
        const char* what;
        QString pet;
        std::optional<QString> hat, collar;
        int side;
    };
    const Case cases[] = {
        {"another pet", "cat", "cap", "red-collar", 80},
        {"another hat", "dog", "sorcerer-hat", "red-collar", 80},
        {"the collar taken off", "dog", "cap", std::nullopt, 80},
        {"a larger view", "dog", "cap", "red-collar", 140},
    };
    for (const Case& c : cases) {
        // Every case starts from the same dog with cap and red collar at 80 pixels and changes one
        // thing.
        PetView changed("dog", "cap", "red-collar");
        changed.resize(80, 80);
        (void)ComponentTest::render(&changed); // painted once as it was
        // Pet and clothes change first and the size after, on a view that has already painted;
        // anything kept from that first painting would show as a difference.
        changed.setPet(c.pet, c.hat, c.collar);
        changed.resize(c.side, c.side);
        PetView fresh(c.pet, c.hat, c.collar);
        fresh.resize(c.side, c.side);
        // Both are rendered without being shown, so neither is caught in the middle of a breath.
        EXPECT_EQ(ComponentTest::render(&changed), ComponentTest::render(&fresh)) << c.what;
    }
}

// Every pet in every hat and collar, at the card's size and the sheet's.
TEST(PetView, GridOfEveryPetHatAndCollar)
{
    QWidget grid;
    auto* layout = new QGridLayout(&grid);
    layout->setSpacing(4);
    int row = 0;
    // Gives 2 sizes x 2 pets x 4 collars = 16 rows, with one column for each of the 4 hats.
    for (int side : {60, 100}) {
        for (const QString& pet : pets)
            for (const auto& collar : collars) {
                int column = 0;
                for (const auto& hat : hats) {
                    // The grid is the parent and deletes the views with itself.
                    auto* view = new PetView(pet, hat, collar, &grid);
                    view->setFixedSize(side + 20, side + 20);
                    view->animation()->stop();
                    layout->addWidget(view, row, column++);
                }
                ++row;
            }
    }
    grid.adjustSize();
    ComponentTest::screenshots(&grid, QStringLiteral("pet-every-hat-and-collar"));
}

class PetViewsTest : public PetTest::PetStoreFixture {
protected:
    // Builds the store a sheet runs on, with the real reducer and the fixture's database, so a
    // click can be followed into stored().
    arch::Store<PetEditorFeature> editorStore()
    {
        DataManager m = manager;
        return arch::Store<PetEditorFeature>(PetEditorFeature::State(), PetEditorFeature::body(),
                                             [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    }
    // Clicks the middle of the widget unless a point is given. QPoint(0, 0) counts as null, so the
    // top left corner itself cannot be asked for.
    void click(QWidget* w, QPoint at = {})
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
};

// Follows one visit to the sheet: first what it shows, then its colours, then a free collar, a
// bought hat, a new name and closing. The steps build on each other, so their order matters.
TEST_F(PetViewsTest, TheSheetShowsTheBalanceNameAndMarksAndBuysWhatIsTapped)
{
    seed(petStore(60, [](PetStore& p) {
        p.ownedCollars = {{"red-collar", true}};
        p.ownedPetsNames = {{"dog", "Biscuit"}};
    }));
    bool dismissed = false;
    PetEditorView view(editorStore(), [&] { dismissed = true; });
    view.resize(640, 720);
    view.show();
    EXPECT_EQ(view.balanceLabel()->text(), "60");
    EXPECT_EQ(view.nameField()->text(), "Biscuit");
    ASSERT_EQ(view.collarTiles().size(), 4);
    ASSERT_EQ(view.hatTiles().size(), 4);
    // Tile 0 is None; the items follow as in the lists above, so 1 is the red collar and 2 the
    // white one.
    EXPECT_TRUE(view.collarTiles()[0]->isSelected()); // none worn: the None tile
    EXPECT_TRUE(view.collarTiles()[0]->isUnlocked());
    EXPECT_TRUE(view.collarTiles()[1]->isUnlocked());
    // Locked means not owned, not too dear: the 60 coins would pay for this collar at 35.
    EXPECT_FALSE(view.collarTiles()[2]->isUnlocked());
    EXPECT_EQ(view.collarTiles()[2]->accessibleName(), "White, 35 coins");
    EXPECT_FALSE(view.petsDisplay()->columns()[1]->isUnlocked());
    EXPECT_TRUE(view.petsDisplay()->columns()[0]->isCurrent());
    ComponentTest::screenshots(&view, QStringLiteral("pet-store-sheet"));
    // The rows of tiles lie on the sheet's own colour, in light and in dark.
    for (const std::optional<Appearance> scheme : {std::optional<Appearance>(), std::optional(Appearance::dark)}) {
        // The missing value goes first and dark second; the reset after the loop brings the
        // default back for later tests.
        VelCoreResources::setAppearance(scheme);
        view.setPalette(ComponentTest::schemePalette());
        const QImage shown = view.grab().toImage();
        auto gapAfter = [&](QWidget* tile) {
            // A point 8 pixels right of the tile at half its height, in the sheet's coordinates.
            // For a tile 100 wide that is x = 108 from its left edge, in the gap before its
            // neighbour.
            return tile->mapTo(&view, QPoint(tile->width() + 8, tile->height() / 2));
        };
        // One tile from each row is enough to find the row's background. The point is multiplied
        // by the pixel ratio, as the grabbed image counts device pixels.
        for (QWidget* tile : {static_cast<QWidget*>(view.collarTiles()[0]), static_cast<QWidget*>(view.hatTiles()[0]),
                              static_cast<QWidget*>(view.petsDisplay()->columns()[0])})
            EXPECT_TRUE(ComponentTest::near(shown.pixelColor(gapAfter(tile) * shown.devicePixelRatio()),
                                            Theme::customBackground()))
                << (scheme ? "dark " : "light ") << tile->accessibleName().toStdString() << ": "
                << shown.pixelColor(gapAfter(tile)).name().toStdString();
    }
    VelCoreResources::setAppearance(std::nullopt);
    view.setPalette(QPalette());

    click(view.collarTiles()[1]); // owned: put on for nothing
    // The mark moves only after the save has come back, so it is awaited; the checks below can
    // then read at once.
    ASSERT_TRUE(waitUntil([&] { return view.collarTiles()[1]->isSelected(); }));
    EXPECT_FALSE(view.collarTiles()[0]->isSelected());
    click(view.hatTiles()[1]); // the cap, 50 of the 60 coins
    // 60 - 50 = 10, which also shows that the owned collar cost nothing.
    ASSERT_TRUE(waitUntil([&] { return view.balanceLabel()->text() == "10"; }));
    EXPECT_TRUE(view.hatTiles()[1]->isSelected());
    EXPECT_TRUE(view.hatTiles()[1]->isUnlocked());
    // The cat is not owned, yet it is drawn in the hat and collar now worn.
    EXPECT_EQ(view.petsDisplay()->columns()[1]->layers(),
              QStringList({"cat-still-facing-left", "cat-cap", "cat-red-collar"}));
    ComponentTest::screenshots(&view, QStringLiteral("pet-store-sheet-wearing"));

    QTest::keyClicks(view.nameField(), "!");
    // Typing goes on at the end of "Biscuit". The field changes at once, but the record only after
    // the save.
    ASSERT_TRUE(waitUntil([&] { return stored().ownedPetsNames.value("dog") == "Biscuit!"; }));

    // The sheet's close button; pressing it calls the function given to the constructor.
    view.findChild<VelIconButton*>()->click();
    EXPECT_TRUE(dismissed);
}

// The desktop's scheme changes while the sheet is open, as the desktop tells the program: the
// pet's name looks as on a sheet opened in the new scheme, and reads.
TEST_F(PetViewsTest, TheNameFollowsTheDesktopsSchemeWhileTheSheetIsOpen)
{
    using Scheme = DesktopColorScheme::Preference;
    // No connection of this name was opened, so no desktop can send a change into the test; the
    // object only supplies the two palettes.
    const DesktopColorScheme desktop(QDBusConnection(QStringLiteral("no bus")));
    seed(petStore(60, [](PetStore& p) { p.ownedPetsNames = {{"dog", "Biscuit"}}; }));
    // Returns a picture of the name with the frame round it. Events are processed first, so that a
    // palette change has reached the widgets before the grab.
    auto nameField = [](PetEditorView& view) {
        QApplication::processEvents();
        const QImage shot = view.grab().toImage();
        QWidget* frame = view.nameField()->parentWidget();
        return shot.copy(QRect(frame->mapTo(&view, QPoint(0, 0)), frame->size()));
    };
    // Both directions are tried, as a colour that sticks may go unnoticed in one of them.
    for (const auto& [from, to] : {std::pair(Scheme::light, Scheme::dark), std::pair(Scheme::dark, Scheme::light)}) {
        const QString picture = QStringLiteral("pet-store-scheme-changed-%1").arg(to == Scheme::dark ? "dark" : "light");
        SCOPED_TRACE(picture.toStdString());
        QApplication::setPalette(desktop.palette(to));
        QImage expected;
        {
            // The model picture: a sheet opened when the new scheme was already set. The block
            // closes it before the palette goes back.
            PetEditorView opened(editorStore(), [] {});
            opened.resize(640, 720);
            opened.show();
            expected = nameField(opened);
        }
        QApplication::setPalette(desktop.palette(from));
        PetEditorView view(editorStore(), [] {});
        view.resize(640, 720);
        view.show();
        ASSERT_EQ(view.nameField()->text(), "Biscuit");
        // Paints the sheet once in the old scheme and drops the picture; colours kept from this
        // painting would then spoil the comparison.
        nameField(view);
        QApplication::setPalette(desktop.palette(to));
        EXPECT_TRUE(nameField(view) == expected) << "the name keeps colours of the scheme the sheet was opened in";
        TestSupport::saveScreenshot(&view, picture);
    }
    // The palette belongs to the whole application, so later tests need the standard one back.
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// Starts on the close button and presses Tab until the focus is there again, collecting the stops.
// Comparing the whole list finds a missing stop, an extra one and a wrong order alike.
TEST_F(PetViewsTest, TabWalksThePetsTheNameAndEveryTileAndNothingElse)
{
    seed(petStore(60));
    PetEditorView view(editorStore(), [] {});
    view.resize(640, 600);
    view.show();
    view.activateWindow();
    // Keyboard focus needs an active window; without one there is no focus widget to send Tab to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QWidget* close = view.findChild<VelIconButton*>();
    close->setFocus(Qt::TabFocusReason);
    QList<QWidget*> stops;
    // The limit of 40 ends the loop if the focus gets stuck or never comes back to the button.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == close)
            break;
        stops << QApplication::focusWidget();
    }
    // Leaving the loop by its limit is an error of its own, told before the lists are compared.
    ASSERT_EQ(QApplication::focusWidget(), close) << "Tab did not come round";
    QList<QWidget*> expected;
    for (auto* pet : view.petsDisplay()->columns())
        expected << pet;
    // The expected order is the pets, the name, then the collars before the hats.
    expected << view.nameField();
    for (auto* tile : view.collarTiles() + view.hatTiles())
        expected << tile;
    QStringList names;
    // Only for the failure message; a widget without an accessible name is listed by its class.
    for (QWidget* stop : stops)
        names << (stop->accessibleName().isEmpty() ? QString::fromLatin1(stop->metaObject()->className())
                                                   : stop->accessibleName());
    EXPECT_EQ(stops, expected) << names.join(QStringLiteral(" | ")).toStdString();
}

// Goes through the refusal twice, because a flag left set after the first alert would keep the
// second from showing.
TEST_F(PetViewsTest, TooFewCoinsShowTheAlertEveryTime)
{
    seed(petStore(10));
    PetEditorView view(editorStore(), [] {});
    view.resize(640, 720);
    view.show();
    for (int round = 0; round < 2; ++round) {
        // The click lands 50 pixels from the top, on the pet's box and not on the price below it.
        // The cat costs 1000, so 10 coins are refused.
        click(view.petsDisplay()->columns()[1], QPoint(view.petsDisplay()->columns()[1]->width() / 2, 50));
        ASSERT_TRUE(waitUntil([&] { return view.coinsAlert() != nullptr; }));
        QMessageBox* alert = view.coinsAlert();
        EXPECT_EQ(alert->windowTitle(), "Not enough coins!");
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().first()->text(), "Got it!");
        if (round == 0)
            ComponentTest::screenshots(alert, QStringLiteral("pet-store-not-enough-coins"));
        alert->buttons().first()->click();
        // Waits for both the flag and the dialog to go; otherwise the second round could take the
        // old dialog for a new one.
        ASSERT_TRUE(waitUntil([&] { return !view.store().state().showNotEnoughCoinsAlert && !view.coinsAlert(); }));
    }
    EXPECT_EQ(stored().userCoins, 10);
    EXPECT_FALSE(stored().ownedPets.value("cat", false));
    // The price label of a pet never reacts: only its box does.
    auto* column = view.petsDisplay()->columns()[1];
    // Four pixels above the lower edge is the price label.
    click(column, QPoint(column->width() / 2, column->height() - 4));
    // Gives an alert the chance to appear before the test says there is none.
    QApplication::processEvents();
    EXPECT_EQ(view.coinsAlert(), nullptr);
}

// Follows the card from rest to hover and back, then opens the sheet by a click, closes it and
// changes the record from outside.
TEST_F(PetViewsTest, TheCardRevealsNameAndCoinsOnHoverAndOpensAFreshSheet)
{
    seed(petStore(1234, [](PetStore& p) {
        p.ownedPetsNames = {{"dog", "Biscuit"}};
        p.currentHat = "pirate-hat";
        p.currentCollar = "yellow-collar";
    }));
    DataManager m = manager;
    QWidget window;
    window.resize(1000, 600); // the main window's smallest size
    auto* card = new PetCardView(&window, [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    auto* header = new QHBoxLayout(&window);
    header->addStretch(1);
    header->addWidget(card);
    window.show();
    // Holds the pet still, so the screenshots do not depend on the moment of a breath.
    card->petView()->animation()->stop();
    EXPECT_FALSE(card->details()->isVisible());
    EXPECT_EQ(card->petView()->layers(),
              QStringList({"dog-still-facing-left", "dog-pirate-hat", "dog-yellow-collar"}));
    ComponentTest::screenshots(card, QStringLiteral("pet-card"));

    ComponentTest::hover(card, true);
    EXPECT_TRUE(card->isHovering());
    // The details slide open, so the test waits for their full width, give or take one pixel.
    ASSERT_TRUE(waitUntil([&] { return card->details()->width() >= card->details()->sizeHint().width() - 1; }));
    EXPECT_EQ(card->nameLabel()->text(), "Biscuit");
    EXPECT_EQ(card->balanceLabel()->text(), "1234");
    ComponentTest::screenshots(card, QStringLiteral("pet-card-hover"));
    ComponentTest::hover(card, false);
    // Waits until they are gone, so the click below meets the card at rest.
    ASSERT_TRUE(waitUntil([&] { return !card->details()->isVisible(); }));

    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(card->showPetEditor());
    ASSERT_NE(card->petEditor(), nullptr);
    EXPECT_EQ(card->petEditor()->nameField()->text(), "Biscuit");
    EXPECT_GE(card->petEditor()->window()->minimumWidth(), 600);
    // The window is 1000 x 600, so a sheet of 640 x 600 just fits its height.
    EXPECT_EQ(card->petEditor()->window()->size(), QSize(640, 600)) << "the sheet stands out past the window";
    card->petEditor()->window()->close();
    // Closing the sheet's window must also clear the card's flag.
    ASSERT_TRUE(waitUntil([&] { return !card->showPetEditor(); }));

    // A purchase elsewhere shows on the card at once.
    shared.withLock([](PetStore& p) { p.userCoins = 7; });
    // Only the shared record was changed, not the database, and nothing is awaited: the card takes
    // its balance from the shared record.
    EXPECT_EQ(card->balanceLabel()->text(), "7");
}

// Makes the database refuse the save and expects a warning for the user, with the old name still
// stored.
TEST_F(PetViewsTest, ANameTheStoreDoesNotKeepIsToldToTheUser)
{
    seed(petStore(0, [](PetStore& p) { p.ownedPetsNames = {{"dog", "Rex"}}; }));
    // The record can no longer be written, as with a full disk.
    sqlite3* handle = nullptr;
    // A second connection to the same database file, used only to plant the trigger.
    ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
    // The trigger aborts updates of the pet record but not reads, so stored() still works at the
    // end. It comes after seed(), which has to write.
    EXPECT_EQ(sqlite3_exec(handle, "CREATE TRIGGER failUpdate BEFORE UPDATE ON SDPetStore BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The trigger is part of the file, so it stays in force for the app's own connection after
    // this one is closed.
    sqlite3_close(handle);
    PetEditorView view(editorStore(), [] {});
    view.resize(640, 720);
    view.show();
    view.nameField()->setFocus();
    QTest::keyClicks(view.nameField(), "y");
    // The warning comes after the failed save, so it is awaited.
    ASSERT_TRUE(waitUntil([] { return SharedKey::warning().value().has_value(); }));
    EXPECT_EQ(*SharedKey::warning().value(),
              (Warning{std::nullopt, LocalizedText("Error saving the pet's name"), WarningType::error}));
    // The aborted update left the row as it was.
    EXPECT_EQ(stored().ownedPetsNames.value("dog"), "Rex");
}

// A missing entry for the dog must read as empty text on the card, beside a balance of 0.
TEST_F(PetViewsTest, APetWithoutANameShowsAnEmptyLine)
{
    seed(petStore(0, [](PetStore& p) { p.ownedPetsNames.clear(); }));
    PetCardView card;
    EXPECT_EQ(card.nameLabel()->text(), "");
    EXPECT_EQ(card.balanceLabel()->text(), "0");
}

} // namespace
