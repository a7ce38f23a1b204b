/*
 * Checks an array of elements keyed by id: its order, its unique ids, the lookup from id to
 * position, copies that share storage, and the differences reported between copies. The short
 * tests spell out each result, while two long ones make the same random changes to the array and
 * to a plain QList and compare the two. Other tests build arrays from a list, by single inserts or
 * through a Builder, and compare the contents. Several hundred elements or more are used where the
 * work has to cross the array's inner chunks.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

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
    // The second "a" is dropped and the first kept, so the 9 taps must not show up below.
    Rows rows{row("a"), row("b"), row("c"), row("a", 9)};
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(rows.byId("a")->taps, 0);

    rows.set(row("b", 5));           // replaced in place
    rows.set(row("d"));              // appended
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(rows.byId("b")->taps, 5);

    // Refused because "c" is present: the row keeps its 0 taps, where set would have replaced it.
    EXPECT_FALSE(rows.appendIfAbsent(row("c", 3)));
    EXPECT_EQ(rows.byId("c")->taps, 0);
    EXPECT_TRUE(rows.insert(1, row("e")));
    // "e" already stands at position 1. A refused insert must not move it to 0 either.
    EXPECT_FALSE(rows.insert(0, row("e")));
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "e", "b", "c", "d"}));

    EXPECT_TRUE(rows.remove("b"));
    EXPECT_FALSE(rows.remove("zz"));
    EXPECT_EQ(idsOf(rows), (QStringList{"a", "e", "c", "d"}));
    // An insert and a removal have shifted the later rows, so each id is looked up against the
    // place where it stands now.
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows.indexOf(rows[i].id), i);

    // The second argument is the final position: "a" goes from 0 to 3 and the three rows after it
    // each slide down by one.
    rows.move(0, 3);
    EXPECT_EQ(idsOf(rows), (QStringList{"e", "c", "d", "a"}));
    EXPECT_EQ(rows.indexOf("a"), 3);
}

TEST(IdentifiedArray, updateKeepsTheIndexTrueWhenAnIdChanges)
{
    Rows rows{row("a"), row("b")};
    // The callback gets the element by reference and may change even its id; the lookup must then
    // find "z" at the old place and forget "a".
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
    // The filter gives back a new array and leaves rows whole, so the sort below still starts from
    // all four.
    EXPECT_EQ(idsOf(rows.filtered([](const auto& r) { return r.taps == 2; })), (QStringList{"a", "c"}));
    // Only taps is compared, so "b" and "d" tie at 1, and "a" and "c" at 2. The expected order
    // holds only if ties keep the order they had.
    rows.sort([](const auto& l, const auto& r) { return l.taps < r.taps; });
    EXPECT_EQ(idsOf(rows), (QStringList{"b", "d", "a", "c"}));
    EXPECT_EQ(rows.indexOf("c"), 3);
}

TEST(IdentifiedArray, equalityIsInOrder)
{
    EXPECT_EQ((Rows{row("a"), row("b")}), (Rows{row("a"), row("b")}));
    EXPECT_NE((Rows{row("a"), row("b")}), (Rows{row("b"), row("a")}));
}

// A minimal element that goes to JSON and back. A missing id makes fromJson throw, which one of
// the failure cases below relies on.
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

    // The path says where the fault must be reported: "[1]" is the element that repeats an id, and
    // "[1].id" the field missing from the second element.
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
        // A document has either an array or an object at its top, so the value is taken from
        // whichever is there. The object case thus reaches the decoder as a value of the wrong
        // kind.
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        try {
            Json::decode<IdentifiedArray<Tag>>(value);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.path(), QString::fromLatin1(c.path));
        }
    }
}

// Every change, many times over, on an array large enough to span many chunks,
// checked against a plain list after each step: order, ids, positions, and the
// copy kept before the step, which must not change.
TEST(IdentifiedArray, largeArraysMatchAPlainListThroughEveryKindOfChange)
{
    // With a fixed seed mt19937 gives the same numbers on each run, so a failing step can be
    // reached again.
    std::mt19937 random(7);
    QList<RowFeature::State> model;
    for (int i = 0; i < 3000; ++i)
        model.append(row(QString::number(i), i));
    Rows rows(model);
    // Ids 0 to 2999 are in use, and this number only goes up. A new or renamed id is therefore
    // absent from both lists, and an insert has no reason to be refused.
    int next = 3000;
    // Gives a position from 0 to n - 1. The max keeps the modulo from dividing by zero: for n = 0
    // the result is 0.
    auto pick = [&](qsizetype n) { return static_cast<qsizetype>(random() % static_cast<unsigned>(std::max<qsizetype>(1, n))); };
    for (int step = 0; step < 3000; ++step) {
        // Taken before the write, so that the check after the switch can tell whether a change to
        // rows reached a copy made earlier.
        const Rows before = rows;
        const QList<RowFeature::State> modelBefore = model;
        switch (random() % 7) {
        case 0: { // insert anywhere; often at 1, which uses up the room between two labels
            // The random choice is among size + 1 places, so inserting after the last element is
            // covered too. The min gives 0 instead of 1 when the list is empty.
            const qsizetype at = step % 5 == 0 ? std::min<qsizetype>(1, model.size()) : pick(model.size() + 1);
            const auto r = row(QString::number(next++), step);
            ASSERT_TRUE(rows.insert(at, r));
            model.insert(at, r);
            break;
        }
        case 1: { // append
            const auto r = row(QString::number(next++), step);
            // set appends when the id is not yet present, which is why the model appends here.
            rows.set(r);
            model.append(r);
            break;
        }
        case 2: { // remove
            if (model.isEmpty())
                break;
            const qsizetype at = pick(model.size());
            ASSERT_TRUE(rows.remove(model.at(at).id));
            model.removeAt(at);
            break;
        }
        case 3: { // edit in place
            if (model.isEmpty())
                break;
            const qsizetype at = pick(model.size());
            rows.update(model.at(at).id, [&](RowFeature::State& r) { r.taps = -step; });
            model[at].taps = -step;
            break;
        }
        case 4: { // move
            if (model.isEmpty())
                break;
            const qsizetype from = pick(model.size());
            const qsizetype to = pick(model.size());
            // Both calls take the final position as their second argument, so the same pair of
            // numbers serves the array and the list.
            rows.move(from, to);
            model.move(from, to);
            break;
        }
        case 5: { // rename an id
            if (model.isEmpty())
                break;
            const qsizetype at = pick(model.size());
            const QString renamed = QString::number(next++);
            // Only the id changes; the row must keep its place and its taps.
            rows.update(model.at(at).id, [&](RowFeature::State& r) { r.id = renamed; });
            model[at].id = renamed;
            break;
        }
        case 6: // replace by id
            if (!model.isEmpty()) {
                const qsizetype at = pick(model.size());
                // The id is present, so set replaces the element where it stands, and the model
                // needs only the new taps.
                rows.set(row(model.at(at).id, 99));
                model[at].taps = 99;
            }
            break;
        }
        // A wrong size ends the test at once, because the later steps choose positions by the
        // model's size and would no longer fit the array.
        ASSERT_EQ(rows.size(), model.size()) << "step " << step;
        EXPECT_EQ(before.toList(), modelBefore) << "a kept copy changed at step " << step;
        // Looking up each id is slow on thousands of rows, so this runs on every 97th step and on
        // the last nine, 2991 to 2999.
        if (step % 97 == 0 || step > 2990) {
            ASSERT_EQ(rows.toList(), model) << "step " << step;
            for (qsizetype i = 0; i < model.size(); ++i) {
                ASSERT_EQ(rows.indexOf(model.at(i).id), i) << "step " << step;
                ASSERT_EQ(rows[i], model.at(i));
            }
            // The array on the right is built afresh and has gone through none of the edits, so
            // the two can only be equal by value.
            EXPECT_EQ(rows, Rows(model));
        }
    }
}

namespace {
// Ids of only five hash values: lookups must tell apart the ids under one hash.
struct ClashingId {
    int value = 0;
    bool operator==(const ClashingId&) const = default;
};
// Equal ids have equal values and so equal hashes, as a hash lookup requires. Of the ids 0 to 599,
// each of the five hashes is shared by 120.
size_t qHash(ClashingId id, size_t = 0) { return size_t(id.value % 5); }
struct Clashing {
    ClashingId id;
    int payload = 0;
    bool operator==(const Clashing&) const = default;
};
using Clashings = IdentifiedArray<Clashing>;

// Works out the expected result without any hashing, by comparing each id with those already kept.
// From the ids 1, 2, 1 it keeps the first 1 and the 2.
QList<Clashing> firstOfEach(const QList<Clashing>& list)
{
    QList<Clashing> kept;
    for (const Clashing& c : list)
        if (std::none_of(kept.begin(), kept.end(), [&](const Clashing& k) { return k.id == c.id; }))
            kept.append(c);
    return kept;
}
} // namespace

TEST(IdentifiedArray, idsWhoseHashesCollideAreToldApartThroughEveryChange)
{
    QList<Clashing> model;
    for (int i = 0; i < 600; ++i)
        model.append({{i}, i});
    // Repeats in a list and in a builder: the first of each id is kept.
    QList<Clashing> withRepeats = model;
    // Id 3 comes again at the end and loses to the earlier one. Id 500 is put in at position 10,
    // ahead of its original, so there the payload -2 is the one that stays.
    withRepeats.append({{3}, -1});
    withRepeats.insert(10, {{500}, -2});
    EXPECT_EQ(Clashings(withRepeats).toList(), firstOfEach(withRepeats));
    Clashings::Builder builder;
    for (const Clashing& c : withRepeats)
        builder.append(Clashing(c));
    EXPECT_EQ(std::move(builder).take().toList(), firstOfEach(withRepeats));
    Clashings::Builder unique;
    // Appends from last to first, so the builder's position 0 holds id 599 and its position 599
    // holds id 0.
    for (qsizetype i = model.size() - 1; i >= 0; --i)
        unique.append(Clashing(model.at(i)));
    std::vector<qsizetype> reversed(size_t(model.size()));
    // Counting up through reverse iterators fills the vector with 599, 598, ..., 0. Each entry
    // names the builder position whose element belongs there, which undoes the backward append.
    std::iota(reversed.rbegin(), reversed.rend(), qsizetype(0));
    EXPECT_EQ(std::move(unique).take(reversed).toList(), model);

    std::mt19937 random(11);
    Clashings rows(model);
    int next = 600;
    auto pick = [&](qsizetype n) { return static_cast<qsizetype>(random() % static_cast<unsigned>(std::max<qsizetype>(1, n))); };
    for (int step = 0; step < 1500; ++step) {
        switch (random() % 5) {
        case 0: {
            const qsizetype at = pick(model.size() + 1);
            const Clashing c{{next++}, step};
            ASSERT_TRUE(rows.insert(at, c));
            model.insert(at, c);
            break;
        }
        case 1:
            if (!model.isEmpty()) {
                const qsizetype at = pick(model.size());
                ASSERT_TRUE(rows.remove(model.at(at).id));
                // The id must be gone although others with the same hash remain. It is read from
                // the model before the model drops it on the next line.
                ASSERT_FALSE(rows.contains(model.at(at).id));
                model.removeAt(at);
            }
            break;
        case 2: // renamed to a new id, or onto one present, which drops the renamed element
            if (model.size() > 1) {
                const qsizetype at = pick(model.size());
                const bool clash = step % 3 == 0;
                // A clash takes the id of the next element, wrapping round at the end. With more
                // than one element that is never the renamed element itself. next goes up only
                // when a new id is needed.
                const ClashingId to = clash ? model.at((at + 1) % model.size()).id : ClashingId{next++};
                rows.update(model.at(at).id, [&](Clashing& c) { c.id = to; });
                if (clash)
                    model.removeAt(at);
                else
                    model[at].id = to;
            }
            break;
        case 3:
            if (!model.isEmpty()) {
                const qsizetype at = pick(model.size());
                // The id is present, so this must be refused and -step must not be stored; the set
                // after it then writes step in the same place.
                EXPECT_FALSE(rows.appendIfAbsent({model.at(at).id, -step}));
                rows.set({model.at(at).id, step});
                model[at].payload = step;
            }
            break;
        case 4:
            if (!model.isEmpty()) {
                const qsizetype from = pick(model.size());
                const qsizetype to = pick(model.size());
                rows.move(from, to);
                model.move(from, to);
            }
            break;
        }
        if (step % 50 == 0 || step == 1499) {
            ASSERT_EQ(rows.toList(), model) << "step " << step;
            for (qsizetype i = 0; i < model.size(); ++i)
                ASSERT_EQ(rows.indexOf(model.at(i).id), i) << "step " << step;
            // next has not been given to an element yet, but it falls under one of the same five
            // hashes, so a lookup that trusted the hash alone would find something.
            EXPECT_FALSE(rows.contains(ClashingId{next}));
        }
    }
}

TEST(IdentifiedArray, aCopySharesItsStorageUntilWrittenAndEqualityFollows)
{
    QList<RowFeature::State> list;
    for (int i = 0; i < 1000; ++i)
        list.append(row(QString::number(i)));
    const Rows original(list);
    Rows copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    EXPECT_EQ(copy, original);

    // The first write parts the two arrays: the edit shows in copy, while original keeps 0 taps
    // for the same row.
    copy.update("500", [](RowFeature::State& r) { r.taps = 1; });
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_NE(copy, original);
    EXPECT_EQ(original.byId("500")->taps, 0);
    EXPECT_EQ(copy.byId("500")->taps, 1);

    copy.update("500", [](RowFeature::State& r) { r.taps = 0; });
    EXPECT_EQ(copy, original); // equal by value again, though stored apart

    // Built differently (chunks cut at other places), still equal by value.
    Rows grown;
    for (const auto& r : list)
        grown.insert(grown.size(), r);
    EXPECT_EQ(grown, original);
    Rows fromFront;
    // Going from the last element to the first and inserting each at 0 ends in list order again,
    // so "999" stands at 999 although it was the first one in.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        fromFront.insert(0, list.at(i));
    EXPECT_EQ(fromFront, original);
    EXPECT_EQ(fromFront.indexOf("999"), 999);
}

// The positions changed in place since a copy, or none when the ids or their order moved.
TEST(IdentifiedArray, changedPositionsNameTheElementsEditedSinceACopy)
{
    QList<RowFeature::State> list;
    for (int i = 0; i < 1000; ++i)
        list.append(row(QString::number(i)));
    const Rows original(list);
    // An expected value of nullopt means that no answer is given, while an empty vector means that
    // nothing changed; the two are different results. Three edits with a limit of 2 give the
    // former.
    struct Case {
        const char* name;
        std::function<void(Rows&)> edit;
        qsizetype limit;
        std::optional<std::vector<qsizetype>> changed;
    };
    // Makes an edit for one id, to be used as a case by itself or called inside a longer one. The
    // captured pointer is to a string literal, so it stays valid after tap returns.
    auto tap = [](const char* id) { return [id](Rows& r) { r.update(id, [](RowFeature::State& s) { ++s.taps; }); }; };
    // Edits to 999, 0 and 1 must come out sorted by position. Row 7 has 0 taps from the start, so
    // writing 0 again is a write without a change and must not be named. In the case that removes
    // "4" and adds it back, the row is copied out first, because byId points into the array it is
    // about to leave.
    const QList<Case> cases = {
        {"an untouched copy", [](Rows&) {}, 4, std::vector<qsizetype>{}},
        {"one edit", tap("500"), 4, std::vector<qsizetype>{500}},
        {"edits in two chunks, in order", [&](Rows& r) { tap("999")(r); tap("0")(r); tap("1")(r); }, 4,
         std::vector<qsizetype>{0, 1, 999}},
        {"written back to equal", [](Rows& r) { r.update("7", [](RowFeature::State& s) { s.taps = 0; }); }, 4,
         std::vector<qsizetype>{}},
        {"more edits than the limit", [&](Rows& r) { tap("1")(r); tap("2")(r); tap("3")(r); }, 2, std::nullopt},
        {"an element added", [](Rows& r) { r.set(row("new")); }, 4, std::nullopt},
        {"an element removed", [](Rows& r) { r.remove("300"); }, 4, std::nullopt},
        {"an element moved", [](Rows& r) { r.move(10, 20); }, 4, std::nullopt},
        {"removed and added back at the end", [](Rows& r) { const auto e = *r.byId("4"); r.remove("4"); r.set(e); },
         4, std::nullopt},
        {"an id changed in place", [](Rows& r) { r.update("8", [](RowFeature::State& s) { s.id = "eight"; }); }, 4,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, because an array built apart from original may give no
        // answer at all.
        Rows edited = original;
        c.edit(edited);
        EXPECT_EQ(edited.changedPositions(original, c.limit), c.changed) << c.name;
    }
    EXPECT_EQ(Rows().changedPositions(Rows(), 1), std::vector<qsizetype>{});
    // Built apart with the same elements: nothing changed, or (chunks cut elsewhere) no answer.
    Rows grown;
    for (const auto& r : list)
        grown.insert(grown.size(), r);
    const auto apart = grown.changedPositions(original, 4);
    EXPECT_TRUE(!apart || apart->empty());
}

// What differs from a copy, by id: edited in place, added (and whether only at the end),
// moved and removed; none past the limit or between arrays built apart.
TEST(IdentifiedArray, differenceFromNamesWhatWasWrittenSinceACopy)
{
    QList<RowFeature::State> list;
    for (int i = 0; i < 1000; ++i)
        list.append(row(QString::number(i)));
    const Rows original(list);
    using Ids = std::vector<QString>;
    struct Expected {
        Ids changed;
        Ids added;
        Ids moved;
        Ids removed;
        // True by default, so cases that add nothing need not mention it. It is compared only
        // where something was added.
        bool appendedOnly = true;
    };
    struct Case {
        const char* name;
        std::function<void(Rows&)> edit;
        qsizetype limit;
        std::optional<Expected> expected;
    };
    auto tap = [](const char* id) { return [id](Rows& r) { r.update(id, [](RowFeature::State& s) { ++s.taps; }); }; };
    // Rows are named by id, and being pushed along does not count as a move. Inserting "mid" at
    // 400 shifts row "401" to position 402, yet it is listed only because it was tapped. Moving
    // "10" to 900 shifts 890 other rows by one, and still only "10" is named. A row removed and
    // then added back counts as moved, not as removed and added. Three writes with a limit of 2
    // give no answer.
    const QList<Case> cases = {
        {"an untouched copy", [](Rows&) {}, 4, Expected{}},
        {"one edit", tap("500"), 4, Expected{{"500"}, {}, {}, {}}},
        {"edits in two chunks, in order", [&](Rows& r) { tap("999")(r); tap("0")(r); }, 4,
         Expected{{"0", "999"}, {}, {}, {}}},
        {"written back to equal", [](Rows& r) { r.update("7", [](RowFeature::State& s) { s.taps = 0; }); }, 4,
         Expected{}},
        {"appended", [](Rows& r) { r.set(row("new")); }, 4, Expected{{}, {"new"}, {}, {}}},
        {"inserted at the front", [](Rows& r) { r.insert(0, row("first")); }, 4,
         Expected{{}, {"first"}, {}, {}, false}},
        {"inserted in the middle and edited beside", [&](Rows& r) { r.insert(400, row("mid")); tap("401")(r); }, 4,
         Expected{{"401"}, {"mid"}, {}, {}, false}},
        {"removed", [](Rows& r) { r.remove("300"); }, 4, Expected{{}, {}, {}, {"300"}}},
        {"removed from the front and the end", [](Rows& r) { r.remove("0"); r.remove("999"); }, 4,
         Expected{{}, {}, {}, {"0", "999"}}},
        {"moved far", [](Rows& r) { r.move(10, 900); }, 4, Expected{{}, {}, {"10"}, {}}},
        {"moved within its chunk", [](Rows& r) { r.move(10, 12); }, 4, Expected{{}, {}, {"10"}, {}}},
        {"removed and added back at the end", [](Rows& r) { const auto e = *r.byId("4"); r.remove("4"); r.set(e); },
         4, Expected{{}, {}, {"4"}, {}}},
        {"checked off: edited and one added", [&](Rows& r) { tap("20")(r); r.set(row("x")); }, 4,
         Expected{{"20"}, {"x"}, {}, {}}},
        {"more writes than the limit", [&](Rows& r) { tap("1")(r); r.set(row("y")); r.remove("2"); }, 2, std::nullopt},
        {"every element edited", [](Rows& r) { r.updateAll([](RowFeature::State& s) { ++s.taps; }); }, 32, std::nullopt},
        {"sorted into another order", [](Rows& r) { r.sort([](const auto& a, const auto& b) { return a.id > b.id; }); },
         32, std::nullopt},
    };
    for (const Case& c : cases) {
        Rows edited = original;
        c.edit(edited);
        const auto difference = edited.differenceFrom(original, c.limit);
        // Stops the test on a mismatch, because the lines below read both optionals after checking
        // only one of them.
        ASSERT_EQ(difference.has_value(), c.expected.has_value()) << c.name;
        if (!difference)
            continue;
        EXPECT_EQ(difference->changed, c.expected->changed) << c.name;
        EXPECT_EQ(difference->added, c.expected->added) << c.name;
        EXPECT_EQ(difference->moved, c.expected->moved) << c.name;
        EXPECT_EQ(difference->removed, c.expected->removed) << c.name;
        if (!c.expected->added.empty()) {
            EXPECT_EQ(difference->appendedOnly, c.expected->appendedOnly) << c.name;
        }
    }
    // From empty and to empty.
    Rows grownFromNothing;
    // An empty array on either side must still give an answer: the row counts as added against an
    // empty base, and as removed once the array is emptied.
    grownFromNothing.set(row("a"));
    EXPECT_EQ(grownFromNothing.differenceFrom(Rows(), 4)->added, Ids{"a"});
    Rows emptied = grownFromNothing;
    emptied.remove("a");
    EXPECT_EQ(emptied.differenceFrom(grownFromNothing, 4)->removed, Ids{"a"});
    // Built apart with the same elements: no answer, or nothing.
    const Rows apart(list);
    const auto fresh = apart.differenceFrom(original, 4);
    EXPECT_TRUE(!fresh || fresh->isEmpty());
}

// Built from a list it owns, the array takes the elements; from a shared list
// it copies them and the other holder keeps its own. Either way, over several
// chunks, the first element of each id wins and every id is found.
TEST(IdentifiedArray, aListIsTakenOrCopiedAndAnOrderIsFollowed)
{
    QList<RowFeature::State> list;
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        list.append(row(QStringLiteral("r%1").arg(i), i));
        expected << QStringLiteral("r%1").arg(i);
    }
    list.append(row("r7", -1)); // a later element of a listed id
    list.append(row("r299", -1));

    // This second holder makes the list's data shared, so the move below cannot take the elements
    // and has to copy them.
    const QList<RowFeature::State> sharer = list;
    const Rows copied(std::move(list));
    EXPECT_EQ(idsOf(copied), expected);
    EXPECT_EQ(sharer.size(), 302);
    EXPECT_EQ(sharer.at(7).id, "r7") << "the shared list is left whole";

    QList<RowFeature::State> owned = sharer;
    // owned starts out sharing its data with sharer. detach gives it a buffer of its own, which is
    // what lets the array take the elements.
    owned.detach();
    const QString* firstId = &owned.at(0).id;
    // Read before the move, because firstId points into the buffer that owned is about to give
    // away.
    const QString idText = *firstId;
    const Rows taken(std::move(owned));
    EXPECT_TRUE(owned.isEmpty());
    EXPECT_EQ(taken, copied);
    EXPECT_EQ(taken.at(0).id.constData(), idText.constData()) << "the element's text moved, not copied";
    EXPECT_EQ(taken.byId("r7")->taps, 7);
    EXPECT_EQ(taken.byId("r299")->taps, 299);
    // Looks up a sample of nine ids, at positions 0, 37, 74 and so on up to 296.
    for (qsizetype i = 0; i < taken.size(); i += 37)
        EXPECT_EQ(taken.indexOf(expected.at(i)), i);

    // In a given order: the reverse, with the duplicates (last in the list) first.
    std::vector<qsizetype> order;
    // Runs 301, 300, 299, ..., 0. Positions 301 and 300 hold the repeated "r299" and "r7", so
    // these come first and win with their -1 taps. The two originals are dropped, which leaves 300
    // rows with "r0" last.
    for (qsizetype i = sharer.size() - 1; i >= 0; --i)
        order.push_back(i);
    const Rows reversed(QList<RowFeature::State>(sharer), order);
    ASSERT_EQ(reversed.size(), 300);
    EXPECT_EQ(reversed.at(0).id, "r299");
    EXPECT_EQ(reversed.at(0).taps, -1);
    EXPECT_EQ(reversed.byId("r7")->taps, -1);
    EXPECT_EQ(reversed.at(299).id, "r0");
    EXPECT_EQ(reversed.indexOf("r0"), 299);
}

// Elements laid out as they come and then put in a wanted order (long
// permutation cycles, short ones, fixed points) end up whole, in that order,
// indexed, and edit like any other array; a repeated id keeps its first in
// that order.
TEST(IdentifiedArray, aBuilderPutsItsElementsInTheWantedOrder)
{
    std::mt19937 random(11);
    for (const int count : {0, 1, 63, 64, 65, 1000}) {
        QList<RowFeature::State> made;
        Rows::Builder builder;
        for (int i = 0; i < count; ++i) {
            // emplace gives a reference to a new element inside the builder. It is filled through
            // that reference before the copy for made is taken.
            RowFeature::State& element = builder.emplace();
            element = row(QStringLiteral("r%1").arg(i), i);
            made.append(element);
        }
        // Each entry names the laid-out element that has to end up at that place: with the order
        // 2, 0, 1 the elements r0, r1, r2 come out as r2, r0, r1.
        std::vector<qsizetype> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        // Swaps the entry 3 into index 3, so one element already lies where it belongs. A swap
        // only exchanges two entries, so each position is still named exactly once.
        if (count > 10) // one fixed point
            std::iter_swap(order.begin() + 3, std::find(order.begin(), order.end(), qsizetype(3)));
        QList<RowFeature::State> expected;
        for (const qsizetype k : order)
            expected.append(made.at(k));
        Rows rows = std::move(builder).take(order);
        ASSERT_EQ(rows.toList(), expected) << count;
        for (qsizetype i = 0; i < expected.size(); ++i)
            ASSERT_EQ(rows.indexOf(expected.at(i).id), i);
        // The edits below insert at position 1, which an empty array does not have, so the two
        // smallest sizes stop here.
        if (count < 2)
            continue;
        ASSERT_TRUE(rows.insert(1, row("new", -1)));
        expected.insert(1, row("new", -1));
        // Read after the insert, so for 1000 elements position 500 holds what stood at 499. For
        // the sizes that get here, count / 2 is at least 31, so the new row at 1 is not the one
        // removed.
        ASSERT_TRUE(rows.remove(expected.at(count / 2).id));
        expected.removeAt(count / 2);
        EXPECT_EQ(rows.toList(), expected);
        EXPECT_EQ(rows.indexOf("new"), 1);
        EXPECT_EQ(rows.indexOf(expected.last().id), expected.size() - 1);
    }

    Rows::Builder repeated;
    repeated.append(row("a", 1));
    repeated.append(row("b", 2));
    repeated.append(row("a", 3));
    // This order visits the second "a" first, so its 3 taps are kept and the "a" with 1 tap is the
    // repeat that gets dropped.
    const Rows kept = std::move(repeated).take({2, 1, 0});
    ASSERT_EQ(idsOf(kept), (QStringList{"a", "b"}));
    EXPECT_EQ(kept.byId("a")->taps, 3);
}
