#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace arch;
using Rows = IdentifiedArray<RowFeature::State>;

namespace {
QStringList idsOf(const Rows& rows)
{
    return rows.ids();
}
} // namespace

TEST(IdentifiedArray, keepsOrderAndUniqueIdsThroughEveryChange)
{
    Rows rows{row("a"), row("b"), row("c"), row("a", 9)};
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(rows.byId("a")->taps, 0);

    rows.set(row("b", 5));           // replaced in place
    rows.set(row("d"));              // appended
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(rows.byId("b")->taps, 5);

    EXPECT_FALSE(rows.appendIfAbsent(row("c", 3)));
    EXPECT_EQ(rows.byId("c")->taps, 0);
    EXPECT_TRUE(rows.insert(1, row("e")));
    EXPECT_FALSE(rows.insert(0, row("e")));
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "e", "b", "c", "d"}));

    EXPECT_TRUE(rows.remove("b"));
    EXPECT_FALSE(rows.remove("zz"));
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "e", "c", "d"}));
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows.indexOf(rows[i].id), i);

    rows.move(0, 3);
    EXPECT_EQ(idsOf(rows), (QStringList{"e", "c", "d", "a"}));
    EXPECT_EQ(rows.indexOf("a"), 3);
}

TEST(IdentifiedArray, updateKeepsTheIndexTrueWhenAnIdChanges)
{
    Rows rows{row("a"), row("b")};
    EXPECT_TRUE(rows.update("a", [](RowFeature::State& r) { r.id = "z"; }));
    EXPECT_EQ(rows.indexOf("z"), 0);
    EXPECT_FALSE(rows.contains("a"));
    // Renaming onto an existing id drops the renamed element rather than duplicating.
    EXPECT_TRUE(rows.update("z", [](RowFeature::State& r) { r.id = "b"; }));
    EXPECT_EQ(idsOf(rows), (QStringList{"b"}));
    EXPECT_FALSE(rows.update("nope", [](RowFeature::State&) {}));
}

TEST(IdentifiedArray, filterAndSortKeepOrderAndStability)
{
    Rows rows{row("a", 2), row("b", 1), row("c", 2), row("d", 1)};
    EXPECT_EQ(idsOf(rows.filtered([](const auto& r) { return r.taps == 2; })), (QStringList{"a", "c"}));
    rows.sort([](const auto& l, const auto& r) { return l.taps < r.taps; });
    EXPECT_EQ(idsOf(rows), (QStringList{"b", "d", "a", "c"}));
    EXPECT_EQ(rows.indexOf("c"), 3);
}

TEST(IdentifiedArray, equalityIsInOrder)
{
    EXPECT_EQ((Rows{row("a"), row("b")}), (Rows{row("a"), row("b")}));
    EXPECT_NE((Rows{row("a"), row("b")}), (Rows{row("b"), row("a")}));
}

struct Tag {
    QString id;
    QJsonValue toJson() const { return QJsonObject{{"id", id}}; }
    static Tag fromJson(const QJsonValue& json) { return {Json::require<QString>(Json::requireObject(json), "id")}; }
    bool operator==(const Tag&) const = default;
};

TEST(IdentifiedArray, jsonIsAnArrayAndRefusesDuplicateIds)
{
    const IdentifiedArray<Tag> tags{Tag{"x"}, Tag{"y"}};
    const QJsonValue json = Json::encode(tags);
    ASSERT_TRUE(json.isArray());
    EXPECT_EQ(Json::decode<IdentifiedArray<Tag>>(json), tags);

    const struct {
        const char* json;
        const char* path;
    } failures[] = {
        {R"([{"id":"x"},{"id":"x"}])", "[1]"},
        {R"([{"id":"x"},{"name":"y"}])", "[1].id"},
        {R"({"id":"x"})", ""},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.json);
        const auto document = QJsonDocument::fromJson(c.json);
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        try {
            Json::decode<IdentifiedArray<Tag>>(value);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.path(), QString::fromLatin1(c.path));
        }
    }
}
