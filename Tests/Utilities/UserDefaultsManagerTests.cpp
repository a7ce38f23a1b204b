/*
 * Checks saving, reading and removing through the settings manager, and the mapping between its
 * keys and their text. The live value writes to the shared TypedSettings under the key's raw text,
 * while the default dependency in tests keeps nothing. Types matter as much as values here: a
 * float must come back as a float, even from a second reader of the same file.
 */
#include "Utilities/UserDefaultsManager.h"

#include "Arch/Dependencies.h"
#include "Arch/Shared.h"
#include "Platform/Settings/TypedSettings.h"

#include <gtest/gtest.h>

namespace {

using K = UserDefaultsKeys;

TEST(UserDefaultsManagerTest, LiveValueSavesReadsAndRemoves)
{
    const UserDefaultsManager manager = UserDefaultsManager::liveValue();
    // The key must be absent at the start, so a test that saves fontDesign in the shared settings
    // has to remove it again.
    EXPECT_FALSE(manager.retrieveValue(K::fontDesign));

    manager.saveValue(K::fontDesign, QVariant(QStringLiteral("serif")));
    ASSERT_TRUE(manager.retrieveValue(K::fontDesign));
    // The type is checked by itself because toString() would also convert other types.
    EXPECT_EQ(manager.retrieveValue(K::fontDesign)->metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(manager.retrieveValue(K::fontDesign)->toString(), "serif");
    EXPECT_TRUE(TypedSettings::instance().contains("fontDesign"));

    manager.removeValue(K::fontDesign);
    EXPECT_FALSE(manager.retrieveValue(K::fontDesign));

    manager.saveValue(K::sideBarSize, QVariant(240.5f));
    EXPECT_TRUE(manager.retrieveValue(K::sideBarSize));
    // Saving nullopt removes the entry, just as removeValue does, and leaves no empty value
    // behind.
    manager.saveValue(K::sideBarSize, std::nullopt);
    EXPECT_FALSE(manager.retrieveValue(K::sideBarSize));
    EXPECT_FALSE(TypedSettings::instance().contains("sideBarSize"));
}

TEST(UserDefaultsManagerTest, AFloatStaysAFloatAcrossARestart)
{
    UserDefaultsManager::liveValue().saveValue(K::sideBarSize, QVariant(240.5f));
    // The file is read again right after the save, so the value must be on disk by the time
    // saveValue returns.
    const QString path = TypedSettings::instance().path();
    // A fresh reader of the same file, as after a restart.
    TypedSettings reopened(path);
    const auto stored = reopened.value("sideBarSize");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->metaType(), QMetaType::fromType<float>());
    // 240.5 has an exact binary form, so comparing with == is sound.
    EXPECT_EQ(stored->value<float>(), 240.5f);

    // Text under the same name stays text, so a reader that wants a float
    // can tell and ignore it.
    UserDefaultsManager::liveValue().saveValue(K::sideBarSize, QVariant(QStringLiteral("wide")));
    EXPECT_EQ(TypedSettings(path).value("sideBarSize")->metaType(), QMetaType::fromType<QString>());
}

TEST(UserDefaultsManagerTest, TestValueStoresNothing)
{
    const UserDefaultsManager manager = arch::dependency<UserDefaultsManager>();
    manager.saveValue(K::fontDesign, QVariant(QStringLiteral("serif")));
    EXPECT_FALSE(manager.retrieveValue(K::fontDesign));
    EXPECT_FALSE(TypedSettings::instance().contains("fontDesign"));
    manager.removeValue(K::fontDesign);
}

TEST(UserDefaultsManagerTest, KeysFromRawText)
{
    EXPECT_EQ(fromRawValue<K>("fontDesign"), K::fontDesign);
    EXPECT_EQ(fromRawValue<K>("sideBarSize"), K::sideBarSize);
    // Raw texts are matched by case: a capital F is enough to find no key.
    EXPECT_EQ(fromRawValue<K>("FontDesign"), std::nullopt);
    EXPECT_EQ(rawValue(K::fontSizeFactor), "fontSizeFactor");
}

} // namespace
