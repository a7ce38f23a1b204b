#include "Builders.h"
#include "StoreTestSupport.h"

#include "Data/LocalStore/Database/PackedTexts.h"
#include "Data/LocalStore/Schema/Sqlite.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace StoreTest;

namespace {

struct TextCase {
    const char* name;
    QByteArray utf8;
    bool null;
};

// Bytes as a store may hold them: the plain decoding is the reference.
std::vector<TextCase> textCases()
{
    return {
        {"ascii", "Call the plumber", false},
        {"empty", QByteArray(""), false},
        {"absent", QByteArray(), true},
        {"accents and emoji", "Caf\xC3\xA9 \xF0\x9F\x90\xB1 na\xC3\xAFve", false},
        {"leading byte order mark", "\xEF\xBB\xBFtitle", false},
        {"only a byte order mark", "\xEF\xBB\xBF", false},
        {"invalid bytes", "a\xFF\xC3 b\x80", false},
        {"inner zero", QByteArray("a\0b", 3), false},
        {"longer than a block takes", QByteArray(5000, 'x'), false},
    };
}

QByteArrayView viewOf(const TextCase& c) { return c.null ? QByteArrayView() : QByteArrayView(c.utf8); }

} // namespace

// Each text is what the plain decoding gives, nullness included, and ends in
// the zero that utf16() promises, also when many texts share a block.
TEST(PackedTexts, GiveThePlainDecodingOfEachText)
{
    // Blocks written through and freed, for the texts below to land on
    // memory that is not zero (the text after them keeps the freed memory
    // from going back to the system).
    QString after;
    {
        PackedTexts earlier;
        std::vector<QString> dropped;
        for (int i = 0; i < 400; ++i)
            dropped.push_back(earlier.text(QByteArray(i % 50 + 200, 'z')));
        after = QString(100, u'a');
    }
    PackedTexts packed;
    std::vector<QString> kept;
    for (int round = 0; round < 3; ++round) {
        for (const TextCase& c : textCases()) {
            SCOPED_TRACE(c.name);
            const QString expected = sql::textFromUtf8(viewOf(c));
            const QString text = packed.text(viewOf(c));
            EXPECT_EQ(text, expected);
            EXPECT_EQ(text.size(), expected.size());
            EXPECT_EQ(text.isNull(), expected.isNull());
            EXPECT_EQ(text.utf16()[text.size()], u'\0');
            kept.push_back(text);
        }
    }
    // Still intact, and still ended, once everything after them was written.
    const std::vector<TextCase> cases = textCases();
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i], sql::textFromUtf8(viewOf(cases[i % cases.size()]))) << i;
        EXPECT_EQ(kept[i].utf16()[kept[i].size()], u'\0') << i;
    }
}

// A change to one text never shows in its neighbours, whether they are still
// held or the text is the last of its block (changed in place then), and the
// texts outlive the reader that made them, released on another thread.
TEST(PackedTexts, AreIndependentValuesThatOutliveTheirReader)
{
    std::vector<QString> texts;
    {
        PackedTexts packed;
        // More than one block's worth.
        for (int i = 0; i < 3000; ++i)
            texts.push_back(packed.text(QByteArray("task ") + QByteArray::number(i)));
    }
    const auto expected = [](int i) { return QStringLiteral("task %1").arg(i); };
    texts[10].append(QStringLiteral(" and more"));
    texts[11][0] = u'T';
    texts[12].prepend(QStringLiteral(">"));
    EXPECT_EQ(texts[10], QStringLiteral("task 10 and more"));
    EXPECT_EQ(texts[11], QStringLiteral("Task 11"));
    EXPECT_EQ(texts[12], QStringLiteral(">task 12"));
    for (int i : {9, 13, 14, 2999})
        EXPECT_EQ(texts[size_t(i)], expected(i));

    // All but one released elsewhere; the last grows well past its block.
    QString last = texts[20];
    std::thread([moved = std::move(texts)]() mutable { moved.clear(); }).join();
    EXPECT_EQ(last, expected(20));
    for (int i = 0; i < 2000; ++i)
        last.append(u'!');
    EXPECT_EQ(last, expected(20) + QString(2000, u'!'));
    last.squeeze();
    EXPECT_EQ(last.size(), expected(20).size() + 2000);
}

// The first read of a store lays the tasks' texts out this way: every kind of
// text comes back as written, and an edit of one task's copy leaves the
// others as read.
TEST(PackedTexts, TheFirstReadOfAStoreGivesTheTextsWritten)
{
    const std::unique_ptr<ModelActorDatabase> db = openStore(storePath());
    std::vector<TaskDo> written;
    int n = 0;
    for (const TextCase& c : textCases()) {
        if (c.null)
            continue;
        TaskDo t = Build::task(QStringLiteral("t%1").arg(n), QStringLiteral("P"), n);
        ++n;
        t.title = sql::textFromUtf8(c.utf8);
        t.notes = sql::textFromUtf8(c.utf8 + c.utf8);
        written.push_back(t);
        wait(db->insertTask(t));
    }
    IdentifiedArray<TaskDo> read = wait(db->fetchAllTasksIdentified());
    ASSERT_EQ(read.size(), qsizetype(written.size()));
    for (const TaskDo& t : written) {
        SCOPED_TRACE(t.id.toStdString());
        ASSERT_TRUE(read.contains(t.id));
        EXPECT_EQ(read.byId(t.id)->title, t.title);
        EXPECT_EQ(read.byId(t.id)->notes, t.notes);
    }
    const QList<TaskDo> before = read.toList();
    read.update(written[0].id, [](TaskDo& t) { t.title += QStringLiteral(" (edited)"); });
    EXPECT_EQ(read.byId(written[0].id)->title, written[0].title + QStringLiteral(" (edited)"));
    for (qsizetype i = 1; i < before.size(); ++i)
        EXPECT_EQ(read.byId(before.at(i).id)->title, before.at(i).title);
}
