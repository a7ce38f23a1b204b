// The document store's value mapping and its handling of bad replies, over a
// small loopback server that answers what each case needs.
#include "CloudTestSupport.h"
#include "Support/LoopbackHttp.h"

#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Platform/Cloud/CloudConfig.h"
#include "Platform/Cloud/QueryReply.h"
#include "Platform/Settings/TypedSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

using namespace CloudTest;
using Code = cloud::DocumentStoreError::Code;

namespace {

// The emulator's environment names its host and project; the document client
// goes where the account service goes: a project setting (the one the account
// service reads first) comes before the environment, the built-in one last.
TEST(CloudConfiguration, theProjectComesFromTheSettingsThenTheEmulatorsEnvironment)
{
    // A null pointer leaves that setting or variable unset, which is a different case from an
    // empty text: the empty setting is stored and must still be passed over for the environment.
    struct Case {
        const char* name;
        const char* cloudProjectID;
        const char* firebaseProjectID;
        const char* environment;
        const char* expected;
    };
    const Case cases[] = {
        {"environment only", nullptr, nullptr, "emulated-project", "emulated-project"},
        {"environment with blanks", nullptr, nullptr, " emulated-project ", "emulated-project"},
        {"the account service's setting", "own-project", nullptr, "emulated-project", "own-project"},
        {"the older document setting", nullptr, "older-project", "emulated-project", "older-project"},
        {"both settings", "own-project", "older-project", nullptr, "own-project"},
        {"an empty setting", "", nullptr, "emulated-project", "emulated-project"},
        {"nothing", nullptr, nullptr, nullptr, "velbin-dev"},
    };
    TypedSettings& settings = TypedSettings::instance();
    // Settings and environment belong to the whole process, so what one case sets would reach the
    // next one, and later tests, unless it is removed.
    const auto clear = [&] {
        qunsetenv("FIRESTORE_EMULATOR_HOST");
        qunsetenv("GCLOUD_PROJECT");
        settings.remove(QStringLiteral("cloudProjectID"));
        settings.remove(QStringLiteral("firebaseProjectID"));
    };
    // Runs the clearing when the test function is left, by an exception too. Without it the last
    // case's values would stay behind.
    struct Cleanup {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{clear};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // The host is the same in each case; what varies is where the project comes from, so
        // baseUrl must not change with the settings.
        qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:9911");
        if (c.environment)
            qputenv("GCLOUD_PROJECT", c.environment);
        if (c.cloudProjectID)
            settings.setValue(QStringLiteral("cloudProjectID"), QString::fromLatin1(c.cloudProjectID));
        if (c.firebaseProjectID)
            settings.setValue(QStringLiteral("firebaseProjectID"), QString::fromLatin1(c.firebaseProjectID));
        const cloud::CloudConfig config = cloud::CloudConfig::fromSettings();
        EXPECT_EQ(config.baseUrl, "http://127.0.0.1:9911");
        EXPECT_EQ(config.projectID, c.expected);
        EXPECT_EQ(config.documentsRoot(), QStringLiteral("projects/%1/databases/(default)/documents").arg(c.expected));
    }
}

TEST(DocumentValue, everyKindRoundTripsThroughTheRestForm)
{
    // The empty map is there because it has no fields to carry it: a mapping that walked the
    // leaves alone would lose it.
    cloud::FieldMap nested{{"flag", cloud::FieldValue::fromBool(true)}, {"empty", cloud::FieldValue::fromMap({})}};
    // The largest 64-bit integer is 9223372036854775807, which a double cannot hold exactly, so
    // the round trip fails if an integer passes through a JSON number. The array holds a null
    // beside a text, and the timestamp a full nine-digit fraction.
    const cloud::FieldMap fields{
        {"text", cloud::FieldValue::fromText("Grüße \"quoted\"")},
        {"big", cloud::FieldValue::fromInteger(std::numeric_limits<qint64>::max())},
        {"negative", cloud::FieldValue::fromInteger(-42)},
        {"real", cloud::FieldValue::fromDouble(0.1)},
        {"when", cloud::FieldValue::fromTimestamp({-62135596800, 999999999})},
        {"list", cloud::FieldValue::fromArray({cloud::FieldValue::fromText("a"), cloud::FieldValue()})},
        {"map", cloud::FieldValue::fromMap(nested)},
        {"nothing", cloud::FieldValue()},
    };
    // Written out as bytes and parsed again, so the comparison covers what survives as JSON text
    // and not just the tree in memory.
    const QByteArray text = QJsonDocument(cloud::fieldsToRest(fields)).toJson();
    EXPECT_EQ(cloud::fieldsFromRest(QJsonDocument::fromJson(text).object()), fields);
    // Paths go down into maps but stop at arrays: "list" is one leaf whatever it holds. An empty
    // map is a leaf itself, hence "map.empty" beside "map.flag". The expected text also fixes the
    // sorted order.
    EXPECT_EQ(cloud::leafPaths(fields).join(','), "big,list,map.empty,map.flag,negative,nothing,real,text,when");
}

// The JSON text written without a tree is the REST form the tree gives, for
// every kind and every character a text may hold.
TEST(DocumentValue, theJsonTextIsTheRestForm)
{
    // The 32 characters below U+0020 may not stand bare in a JSON string, so the writer has to
    // escape each of them.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    // NaN and infinity have no JSON number form, so they need a spelling of their own. The loop
    // does not fix that spelling; it asks that the direct writer and the tree agree on it.
    const std::vector<cloud::FieldValue> values = {
        cloud::FieldValue(),
        cloud::FieldValue::fromBool(false),
        cloud::FieldValue::fromInteger(std::numeric_limits<qint64>::min()),
        cloud::FieldValue::fromDouble(0.1),
        cloud::FieldValue::fromDouble(3.0),
        cloud::FieldValue::fromDouble(-1e-300),
        cloud::FieldValue::fromDouble(std::numeric_limits<double>::quiet_NaN()),
        cloud::FieldValue::fromDouble(-std::numeric_limits<double>::infinity()),
        cloud::FieldValue::fromText(controls + QStringLiteral("\"\\/\x7f Grüße 🐈 ")),
        cloud::FieldValue::fromText(QString()),
        cloud::FieldValue::fromTimestamp({-62135596800, 5}),
        cloud::FieldValue::fromArray({}),
        cloud::FieldValue::fromArray({cloud::FieldValue::fromText("a"), cloud::FieldValue::fromMap({})}),
        cloud::FieldValue::fromMap({{"in\"ner", cloud::FieldValue::fromArray({cloud::FieldValue::fromInteger(1)})}}),
    };
    cloud::FieldMap all;
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // The line break puts the field's name through the escaping as well. Written bare it would
        // make the text invalid and stop the test at the parse check.
        const cloud::FieldMap one{{QStringLiteral("name \n%1").arg(i), values[i]}};
        QJsonParseError error{};
        const QJsonDocument parsed = QJsonDocument::fromJson(cloud::fieldsToRestJson(one), &error);
        // Checked before the comparison because a failed parse yields an empty document, and the
        // report would then show a difference instead of the broken text.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << cloud::fieldsToRestJson(one).toStdString();
        EXPECT_EQ(parsed.object(), cloud::fieldsToRest(one)) << cloud::fieldsToRestJson(one).toStdString();
        all.emplace(QStringLiteral("f%1").arg(i), values[i]);
    }
    // The loop writes one field at a time; this joins the values in one map, where the separators
    // between fields have to be right too.
    EXPECT_EQ(QJsonDocument::fromJson(cloud::fieldsToRestJson(all)).object(), cloud::fieldsToRest(all));
    EXPECT_EQ(cloud::fieldsToRestJson({}), "{}");
    EXPECT_EQ(cloud::jsonText(QStringLiteral("a\"b")), "\"a\\\"b\"");
}

TEST(DocumentValue, taskDocumentsKeepEveryFieldAndDateExactly)
{
    TaskDo t = task("T", "Title", "Notes");
    // The fraction has to survive the way to a timestamp and back. The reminder below does the
    // same with a negative value, where rounding toward zero would move the date.
    t.deadline = Date(812345678.123456);
    t.reminder = Date(-5.5);
    const cloud::FieldMap fields = TaskDocument::encode(t);
    // Equality after decoding would also hold if a date were stored as a plain number, so the
    // stored types are checked separately.
    EXPECT_EQ(fields.at("deadline").type(), cloud::FieldValue::Type::timestamp);
    EXPECT_EQ(fields.at("priority").type(), cloud::FieldValue::Type::integer);
    EXPECT_EQ(TaskDocument::decode(fields), t);
    // The quarter second of the helper's creation date is written with nine digits, padded with
    // zeros.
    EXPECT_EQ(fields.at("creationDate").timestampValue().toText(), "2026-05-09T06:13:20.250000000Z");
}

TEST(DocumentValue, malformedValuesAreRefused)
{
    // The entries are sound JSON, so the refusal has to come from the value mapping. They cover
    // trailing characters after a number, a JSON type that does not match the kind, a day the
    // calendar lacks, an array directly inside an array, a kind the store does not handle, two
    // kinds in one value, and a value that is no object.
    const char* cases[] = {
        R"({"a":{"integerValue":"12x"}})",
        R"({"a":{"integerValue":1.5}})",
        R"({"a":{"booleanValue":"true"}})",
        R"({"a":{"stringValue":3}})",
        R"({"a":{"timestampValue":"2026-02-30T00:00:00Z"}})",
        R"({"a":{"timestampValue":"yesterday"}})",
        R"({"a":{"arrayValue":{"values":[{"arrayValue":{}}]}}})",
        R"({"a":{"mapValue":{"fields":[1]}}})",
        R"({"a":{"bytesValue":"AA=="}})",
        R"({"a":{"stringValue":"x","booleanValue":true}})",
        R"({"a":"plain"})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(cloud::fieldsFromRest(QJsonDocument::fromJson(json).object()), cloud::DocumentDecodingError);
    }
    // A document of the wrong type for a task field does not decode as a task.
    cloud::FieldMap fields = TaskDocument::encode(task("T", "x"));
    // This is a valid field value, so the mapping would accept it; the error has to come from
    // reading "coins" as a number of the task.
    fields["coins"] = cloud::FieldValue::fromText("many");
    EXPECT_ANY_THROW(TaskDocument::decode(fields));
    fields = TaskDocument::encode(task("T", "x"));
    fields["creationDate"] = cloud::FieldValue::fromDouble(1.0);
    EXPECT_ANY_THROW(TaskDocument::decode(fields));
}

// A task document decodes as its JSON coding reads: the same task, or the
// same error, for documents of every shape a server or an older version may
// hold (fields absent, null, of another type, and keys no task has).
TEST(DocumentValue, aTaskDecodesAsItsJsonCodingReads)
{
    // The starting point for most cases: flags, dates, numbers and texts are set to values that a
    // lossy path would change, such as the largest 64-bit integer and negative dates with a
    // fraction.
    TaskDo full = task("Full", QStringLiteral("K\u00e4se \U0001F408"), "Notes");
    full.userID = "alice";
    full.beforeDoneProjectID = "p";
    full.coins = std::numeric_limits<qint64>::max();
    full.completionDate = Date(-978307200.5);
    full.deadline = Date(812345678.123456);
    full.done = true;
    full.endDate = Date(1e9);
    full.endDateIncludesTime = true;
    full.index = -7;
    full.isRepeating = false;
    full.reminder = Date(-5.5);
    // The second starting point has its recurrence and start date reset, so the case needs no
    // change to the encoded fields.
    TaskDo bare = task("Bare", "");
    bare.recurrence.reset();
    bare.startDate.reset();
    using Change = std::function<void(cloud::FieldMap&)>;
    const auto set = [](const char* key, cloud::FieldValue value) -> Change {
        // Indexing the map replaces a field or adds a missing one, which is how the case with the
        // key "colour" gets its extra field. Key and value are captured by copy because the change
        // runs later, in the loop.
        return [key, value](cloud::FieldMap& fields) { fields[QString::fromLatin1(key)] = value; };
    };
    const auto drop = [](const char* key) -> Change {
        return [key](cloud::FieldMap& fields) { fields.erase(QString::fromLatin1(key)); };
    };
    // Used twice: under "recurrence", where its type 99 has to be interpreted, and under "colour",
    // where the same map belongs to no field of a task.
    cloud::FieldMap oddRecurrence;
    oddRecurrence[QStringLiteral("type")] = cloud::FieldValue::fromInteger(99);
    struct Case {
        const char* name;
        // A reference to one of the two tasks above, which outlive the table. The tasks are not
        // altered: the loop encodes a fresh field map for each case and changes that.
        const TaskDo& base;
        Change change;
    };
    // The table does not say which cases fail. It demands that both ways of decoding agree, so a
    // change in what counts as valid has to be made in both.
    const Case cases[] = {
        {"every field", full, {}},
        {"optional fields absent", bare, {}},
        {"an optional field null", full, set("deadline", cloud::FieldValue())},
        {"an optional flag null", full, set("isRepeating", cloud::FieldValue())},
        {"a required field null", full, set("title", cloud::FieldValue())},
        {"a required field absent", full, drop("id")},
        {"a required date absent", full, drop("creationDate")},
        {"a whole number as a real", full, set("coins", cloud::FieldValue::fromDouble(2.0))},
        {"a fraction for a whole number", full, set("index", cloud::FieldValue::fromDouble(2.5))},
        {"text for a whole number", full, set("priority", cloud::FieldValue::fromText("3"))},
        {"a number for a text", full, set("title", cloud::FieldValue::fromInteger(3))},
        {"a number for a flag", full, set("done", cloud::FieldValue::fromInteger(1))},
        {"a number for a date", full, set("endDate", cloud::FieldValue::fromInteger(5))},
        {"text for a date", full, set("startDate", cloud::FieldValue::fromText("today"))},
        {"a timestamp for a text", full, set("notes", cloud::FieldValue::fromTimestamp(cloud::Timestamp{0, 0}))},
        {"text for the recurrence", full, set("recurrence", cloud::FieldValue::fromText("weekly"))},
        {"a recurrence of an unknown kind", full, set("recurrence", cloud::FieldValue::fromMap(oddRecurrence))},
        {"a key no task has", full, set("colour", cloud::FieldValue::fromMap(oddRecurrence))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud::FieldMap fields = TaskDocument::encode(c.base);
        // The first two cases have an empty function here, and calling one would throw.
        if (c.change)
            c.change(fields);
        std::optional<TaskDo> viaJson;
        QString jsonError;
        try {
            // The reference result takes the long way, from fields to JSON and from there through
            // the task's own coding. The direct decoder below is held to it.
            viaJson = TaskDo::fromJson(TaskDocument::decodeJson(fields));
        } catch (const std::exception& error) {
            jsonError = QString::fromUtf8(error.what());
        }
        std::optional<TaskDo> decoded;
        QString error;
        try {
            decoded = TaskDocument::decode(fields);
        } catch (const std::exception& thrown) {
            error = QString::fromUtf8(thrown.what());
        }
        // The texts of the errors must match word for word, not just the fact that both failed.
        // When both succeed, both strings are empty.
        EXPECT_EQ(error, jsonError);
        // This has to stop the test, since both optionals are read below once the first holds a
        // task.
        ASSERT_EQ(decoded.has_value(), viaJson.has_value());
        if (decoded) {
            EXPECT_EQ(*decoded, *viaJson) << decoded->debugDescription().toStdString() << "\n"
                                          << viaJson->debugDescription().toStdString();
        }
    }
    // Agreement alone would also hold if both ways lost the same field, so the full task is
    // compared with itself after a round trip.
    EXPECT_EQ(TaskDocument::decode(TaskDocument::encode(full)), full);
}

// The reply scanner finds what the JSON reader finds, and refuses what it refuses.
TEST(QueryReply, resultsAreFoundAsTheJsonReaderReadsThemAndMalformedRepliesAreRefused)
{
    const QByteArray reply = R"( [ {"readTime":"2026-01-01T00:00:00Z"},
        {"document": {"fields": {"a": {"arrayValue": {"values": [{"doubleValue": -1.5e-3}, {"nullValue": null},
         {"booleanValue": true}, {"mapValue": {"fields": {"x\"y": {"stringValue": "} ] {"}}}}]}}},
         "name": "p/tasks/\u0054\u00e9", "updateTime": "2026-01-02T03:04:05.123456Z", "createTime": 0},
         "readTime": "2026-01-01T00:00:00Z"} ] )";
    const std::vector<cloud::ScannedResult> results = cloud::scanQueryReply(reply);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].hasDocument());
    ASSERT_TRUE(results[1].hasDocument());
    const QJsonObject read = QJsonDocument::fromJson(reply).array().at(1).toObject().value("document").toObject();
    EXPECT_EQ(results[1].name, read.value("name").toString());
    EXPECT_EQ(results[1].name, QStringLiteral("p/tasks/T\u00e9"));
    EXPECT_EQ(results[1].updateTime, "2026-01-02T03:04:05.123456Z");
    // begin and end are offsets into the reply, with end one past the closing brace. The span
    // therefore has to parse by itself as the document object, without the "readTime" that follows
    // it.
    const QByteArray span = reply.mid(results[1].begin, results[1].end - results[1].begin);
    EXPECT_EQ(QJsonDocument::fromJson(span).object(), read);

    // Some of these are sound JSON of the wrong shape: an object instead of a list, a number as an
    // entry, a number as the document. The others break the grammar, for instance with a bad
    // escape, a bare line break in a string, a trailing comma or text after the list.
    const char* malformed[] = {
        "", "<html>", "{}", "[", "[1]", "[{]", "[{\"document\":1}]", "[{\"document\":{\"name\":\"a\\q\"}}]",
        "[{\"a\":\"open}]", "[{\"a\":-}]", "[{\"a\":01x}]", "[{\"a\":tru}]", "[{\"a\":\"\\u12\"}]",
        "[] x", "[{\"a\":1,}]", "[{\"a\" 1}]", "[{\"a\":\"line\nbreak\"}]",
    };
    for (const char* bytes : malformed) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(cloud::scanQueryReply(QByteArray(bytes)), cloud::DocumentDecodingError);
    }
}

// A document read straight from the reply's bytes is the one the JSON reader
// gives; a form it leaves to that reader (or one that reader refuses) gives
// none, so the reader decides. The forms the server writes are read straight.
TEST(QueryReply, documentsReadStraightFromTheBytesAreThoseTheJsonReaderGives)
{
    const QString root = QStringLiteral("projects/p/databases/(default)/documents");
    // Each round wraps the value in one more map, which leaves the text 40 maps down. The last
    // case expects the direct reader to give up on that depth.
    QByteArray deep = R"({"stringValue":"bottom"})";
    for (int i = 0; i < 40; ++i)
        deep = R"({"mapValue":{"fields":{"d":)" + deep + "}}}";
    // More names than a reader keeps to share.
    QByteArray manyNames = R"({"name":"projects/p/databases/(default)/documents/tasks/T7","fields":{)";
    // Builds "n0" to "n69", each holding its own number, so a value filed under the wrong name
    // shows in the comparison. The comma goes before each field but the first.
    for (int i = 0; i < 70; ++i)
        manyNames += QByteArray(i ? "," : "") + "\"n" + QByteArray::number(i) + "\":{\"integerValue\":\"" + QByteArray::number(i) + "\"}";
    manyNames += "}}";
    struct Case {
        QByteArray document;
        bool readStraight;
    };
    // The order of the cases matters. T5 repeats "title", "coins" and other names from documents
    // before it, and T8 repeats "n0" and "n69" from the long one; moved to the front they would
    // meet these names for the first time. Integers show a limit of the direct reader: 18 digits
    // are read straight, while 19 are left to the JSON reader even where they fit 64 bits.
    const Case cases[] = {
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T1","fields":{"title":{"stringValue":"Tea"},
            "done":{"booleanValue":false},"flag":{"booleanValue":true},"coins":{"integerValue":"-42"},
            "big":{"integerValue":"123456789012345678"},"when":{"timestampValue":"2026-05-09T06:13:20.5Z"},
            "gone":{"nullValue":null}},"createTime":"2026-01-01T00:00:00Z","updateTime":"2026-01-02T00:00:00.1Z"})",
         true},
        {R"( { "updateTime" : "2026-01-02T00:00:00Z" , "fields" : { "m" : { "mapValue" : { "fields" : {
            "list" : { "arrayValue" : { "values" : [ {"stringValue":"a"}, {"mapValue":{}}, {"nullValue":"NULL_VALUE"} ] } },
            "none" : { "arrayValue" : {} }, "nothing" : { "arrayValue" : { "values" : [] } },
            "empty" : { "mapValue" : { "fields" : {} } } } } } },
            "name" : "projects/p/databases/(default)/documents/tasks/T2" } )",
         true},
        {R"({"name":"projects/p/databases/(default)/documents/t\u0061sks/\u00e9\"q","fields":{"x\"y":
            {"stringValue":"Gr\u00fc\u00dfe \ud83d\udc08 \n\\"},"":{"stringValue":""}}})",
         true},
        {"{\"name\":\"projects/p/databases/(default)/documents/tasks/T3\",\"fields\":{\"t\":{\"stringValue\":\"Gr\xc3\xbc\xc3\x9f"
         "e \xf0\x9f\x90\x88\"}},\"updateTime\":7}",
         true},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T4"})", true},
        // Names of fields read before, in another order, beside names they begin or end with.
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T5","fields":{"titles":{"stringValue":"1"},
            "tit":{"stringValue":"2"},"Title":{"stringValue":"3"},"title":{"stringValue":"4"},"":{"stringValue":"5"},
            "x\"y":{"stringValue":"6"},"xy":{"stringValue":"7"},"coins":{"stringValue":"8"}}})",
         true},
        {"{\"name\":\"projects/p/databases/(default)/documents/tasks/T6\",\"fields\":{\"Gr\xc3\xbc\xc3\x9f"
         "e\":{\"stringValue\":\"a\"},\"Gr\\u00fc\\u00dfe2\":{\"stringValue\":\"b\"},\"\\u0074itle3\":{\"stringValue\":\"c\"}}}",
         true},
        {manyNames, true},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T8","fields":{"title":{"stringValue":"again"},
            "n0":{"stringValue":"first"},"n69":{"stringValue":"last"}}})",
         true},
        // Left to the JSON reader, which reads them.
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"r":{"doubleValue":0.1}}})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"i":{"integerValue":5}}})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"i":{"integerValue":"1234567890123456789"}}})",
         false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"i":{"integerValue":"+5"}}})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"m":{"mapValue":{"fields":{},"x":1}}}})",
         false},
        {R"({"n\u0061me":"projects/p/databases/(default)/documents/tasks/T"})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"a":{"stringValue":"1"},
            "a":{"stringValue":"2"}}})",
         false},
        // Refused by the JSON reader.
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"a":{"stringValue":"x","booleanValue":true}}})",
         false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"a":{"bytesValue":"AA=="}}})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"a":{"timestampValue":"2026-02-30T00:00:00Z"}}})",
         false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"a":{"booleanValue":"true"}}})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"a":{"nullValue":0}}})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"a":{"arrayValue":{"values":[{"arrayValue":{}}]}}}})",
         false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":null})", false},
        {R"({"name":"projects/q/databases/(default)/documents/tasks/T"})", false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T/subtasks/S"})", false},
        {R"({"fields":{}})", false},
        {R"({"name":7})", false},
        {"{\"name\":\"projects/p/databases/(default)/documents/tasks/T\",\"fields\":{\"a\":{\"stringValue\":\"\xff\"}}}",
         false},
        {R"({"name":"projects/p/databases/(default)/documents/tasks/T","fields":{"deep":)" + deep + "}}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        // The document is put between other entries and members, so its offsets do not start at 0
        // and its end is not the end of the reply.
        const QByteArray reply = R"([{"readTime":"2026-01-01T00:00:00Z"},{"document":)" + c.document
            + R"(,"readTime":"2026-01-01T00:00:00Z"}])";
        const std::vector<cloud::ScannedResult> results = cloud::scanQueryReply(reply);
        ASSERT_EQ(results.size(), 2u);
        // A result without a document gives none, and must not pick up the one that follows it.
        EXPECT_FALSE(cloud::readScannedDocument(reply, results[0], root));
        const std::optional<cloud::Document> straight = cloud::readScannedDocument(reply, results[1], root);
        std::optional<cloud::Document> reader;
        // A refusal by the JSON reader leaves the optional empty. If the direct reader gave a
        // document there, the check further down would fail.
        try {
            reader = cloud::documentFromRest(QJsonDocument::fromJson(c.document).object(), root);
        } catch (const cloud::DocumentDecodingError&) {
        }
        EXPECT_EQ(straight.has_value(), c.readStraight);
        // With nothing read straight there is no document to compare, so the case ends here.
        if (!straight)
            continue;
        ASSERT_TRUE(reader);
        EXPECT_EQ(*straight, *reader);
        // Compared by itself, so the update time is checked whatever the equality of documents
        // takes in.
        EXPECT_EQ(straight->updateTime, reader->updateTime);
    }
}

// Answers every request with the case's reply; counts the requests.
struct FakeServer {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    // Counted on the server's side and read by the test's thread, hence atomic.
    std::atomic<int> requests{0};
    // Has to be set before a request comes in, as calling an empty function throws. The handler
    // reads it without a lock, so replace it between requests and not during one.
    std::function<void(const httplib::Request&, httplib::Response&)> answer;

    FakeServer()
    {
        // The handler looks up the answer at each request, so a test can change the replies
        // without registering handlers again.
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            answer(request, response);
        };
        // The pattern matches any path, so the tests see whichever address the client builds.
        // Methods other than these four have no handler here.
        http.Get(".*", handler);
        http.Post(".*", handler);
        http.Patch(".*", handler);
        http.Delete(".*", handler);
        // Bound before the thread starts, so the port is known when the constructor returns and a
        // fixture can put it in its configuration.
        port = http.bind_to_any_port("127.0.0.1");
        thread = TestSupport::serveOnThread(http);
    }
    ~FakeServer()
    {
        // The stop makes the serving loop return, and the join then waits for it. Joining first
        // would wait forever, and destroying a thread that was not joined ends the program.
        http.stop();
        thread.join();
    }
};

struct ReplyCase {
    const char* name;
    int status;
    // A borrowed pointer: where the text comes from a QByteArray, that array has to outlive the
    // case.
    const char* body;
    Code expected;
};

class BadReplies : public ::testing::Test {
protected:
    // Declared before the device, so it is destroyed after it and still stands while the device
    // shuts down.
    FakeServer server;
    std::unique_ptr<Device> app;

    void SetUp() override
    {
        SharedKey::cloudSync().set(true);
        cloud::CloudConfig config;
        config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port);
        // Short, so that a reply held back for 1500 ms runs into the timeout without slowing the
        // test much.
        config.requestTimeout = std::chrono::milliseconds(300);
        app = std::make_unique<Device>(TestSupport::testRoot() + QStringLiteral("/app.sqlite"), config);
        app->signInAs("alice", "token-1", "code");
        // Inserted through the database and not through the cloud store, so the outbox stays
        // empty. The helper below relies on that when it expects 0 pending writes.
        await(app->database->insertTask(task("Local", "kept")));
    }

    void expectNothingChangedLocally()
    {
        const QList<TaskDo> stored = app->storedTasks();
        // Guards the first() below. It leaves this helper and not the calling test, which goes on
        // to its next step with the failure recorded.
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().title, "kept");
        EXPECT_EQ(await(app->store->pendingCount()), 0);
    }
};

TEST_F(BadReplies, giveClearErrorsAndChangeNothingLocally)
{
    const QByteArray root = "projects/velbin-dev/databases/(default)/documents";
    // The document has the id of the task already stored. If the reply were applied in part, the
    // local title "kept" would be at risk, and the check afterwards would show it.
    const QByteArray wrongType = R"([{"document":{"name":")" + root
        + R"(/tasks/Local","fields":{"userID":{"stringValue":"alice"},"coins":{"stringValue":"x"}}}}])";
    // Sound JSON with a sound name, but in another project: a document outside the configured root
    // has to be refused and not stored under its id.
    const QByteArray elsewhere = R"([{"document":{"name":"projects/other/databases/(default)/documents/tasks/X"}}])";
    const QByteArray unknownKind = "[{\"document\":{\"name\":\"" + root + "/tasks/A\",\"fields\":{\"a\":{\"x\":1}}}}]";
    // The bodies for 404, 429 and 500 carry no error status, and "oops" is not even JSON, so the
    // code has to come from the HTTP status. With status 200 the body is at fault and the result
    // is malformedReply.
    const std::vector<ReplyCase> cases = {
        {"not JSON", 200, "<html>", Code::malformedReply},
        {"truncated", 200, R"([{"document":{"name":")", Code::malformedReply},
        {"object, not list", 200, R"({"document":{}})", Code::malformedReply},
        {"value of an unknown kind", 200, unknownKind.constData(), Code::malformedReply},
        {"document of another database", 200, elsewhere.constData(), Code::malformedReply},
        {"forbidden", 403, R"({"error":{"code":403,"status":"PERMISSION_DENIED"}})", Code::permissionDenied},
        {"not found", 404, "", Code::notFound},
        {"too many requests", 429, "{}", Code::resourceExhausted},
        {"server error", 500, "oops", Code::unavailable},
    };
    for (const ReplyCase& replyCase : cases) {
        SCOPED_TRACE(replyCase.name);
        server.answer = [&](const httplib::Request&, httplib::Response& response) {
            response.status = replyCase.status;
            response.set_content(replyCase.body, "application/json");
        };
        const auto error = errorOf<cloud::DocumentStoreError>(app->tasks->syncTasks());
        // An empty result means the sync did not throw the expected error, and there would be no
        // code to read.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), replyCase.expected) << error->message().toStdString();
        expectNothingChangedLocally();
    }
    // A document of the wrong type is the decoder's error.
    server.answer = [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(wrongType.toStdString(), "application/json");
    };
    // No error type is named here: the reply passes the store's checks and fails later, when the
    // fields are read as a task.
    EXPECT_ANY_THROW(await(app->tasks->syncTasks()));
    expectNothingChangedLocally();
}

TEST_F(BadReplies, anExpiredTokenIsRefreshedOnceThenTheCallFails)
{
    // Supplies the token for the next refresh. The fixture signed in with "token-1", which the
    // server below answers with 401.
    app->signIn->refreshed = [] { return QStringLiteral("token-2"); };
    server.answer = [](const httplib::Request& request, httplib::Response& response) {
        const bool fresh = request.get_header_value("Authorization") == "Bearer token-2";
        response.status = fresh ? 200 : 401;
        response.set_content(fresh ? "[{\"readTime\":\"2026-01-01T00:00:00Z\"}]" : "{}", "application/json");
    };
    EXPECT_EQ(await(app->tasks->fetchTasks()).size(), 0);
    EXPECT_EQ(app->signIn->refreshes, 1);
    // The first request with "token-1" gets 401, one refresh follows, and the second with
    // "token-2" succeeds. The reply has an entry without a document, hence 0 tasks.
    EXPECT_EQ(server.requests, 2);

    // From here on a fresh token does not help either, so a client that refreshed after each 401
    // would go round without end.
    server.answer = [](const httplib::Request&, httplib::Response& response) { response.status = 401; };
    const auto error = errorOf<cloud::DocumentStoreError>(app->tasks->fetchTasks());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::unauthenticated);
    EXPECT_EQ(app->signIn->refreshes, 2);
    // Two more requests and one more refresh: the call, the refresh, one repeat, and then the
    // error. The counts run on from the first half of the test.
    EXPECT_EQ(server.requests, 4);
    expectNothingChangedLocally();
}

TEST_F(BadReplies, timeoutsAndRefusedConnectionsAreErrorsAndWritesWaitInTheOutbox)
{
    server.answer = [](const httplib::Request&, httplib::Response& response) {
        // Five times the fixture's request timeout of 300 ms, so the client gives up well before
        // the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("[]", "application/json");
    };
    const auto slow = errorOf<cloud::DocumentStoreError>(app->tasks->fetchTasks());
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->code(), Code::timeout);

    cloud::CloudConfig closed;
    // Nothing is expected to listen on port 1, so the connection fails at once. That has to be
    // told apart from a server that is too slow.
    closed.baseUrl = QStringLiteral("http://127.0.0.1:1");
    // A database file of its own keeps the waiting write out of the fixture's outbox.
    Device offline(TestSupport::testRoot() + QStringLiteral("/offline.sqlite"), closed);
    offline.signInAs("alice", "token-1", "code");
    const auto refused = errorOf<cloud::DocumentStoreError>(offline.tasks->fetchTasks());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), Code::network);
    // A write is kept, not lost, while nothing answers.
    await(offline.tasks->saveTask(task("T", "x")));
    // flush() reports false because the write could not be sent, and the count shows it is still
    // held. Saving the task did not fail, as the write had been queued.
    EXPECT_FALSE(await(offline.store->flush()));
    EXPECT_EQ(await(offline.store->pendingCount()), 1);
}

// A run of writes the server cannot take now (503) keeps every write, is told
// once after the configured attempts with its first write's path, and goes
// again with the same writes in the order they were made.
TEST_F(BadReplies, writesTheServerCannotTakeNowAreKeptToldOnceAndSentLaterInOrder)
{
    // Guards sends, which the server's side fills while the test's thread reads it.
    std::mutex mutex;
    std::vector<QStringList> sends; // the document ids of each write request, in its order
    std::atomic<bool> up{false};
    server.answer = [&](const httplib::Request& request, httplib::Response& response) {
        QStringList ids;
        const QString path = QString::fromStdString(request.path);
        int writes = 1;
        // Writes arrive in two forms: a commit lists them in its body, each with a full document
        // name, while a single write has the document in its path. In both the id is the last part
        // after a slash.
        if (path.endsWith(QStringLiteral(":commit"))) {
            const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                                        .object()[QStringLiteral("writes")].toArray();
            writes = static_cast<int>(list.size());
            for (const QJsonValue& write : list)
                ids << write[QStringLiteral("update")][QStringLiteral("name")].toString().section(u'/', -1);
        } else {
            ids << path.section(u'/', -1);
        }
        {
            // Recorded before the 503 is decided, so refused sends are in the list too; the checks
            // on order depend on them.
            const std::lock_guard lock(mutex);
            sends.push_back(ids);
        }
        if (!up) {
            response.status = 503;
            return;
        }
        // One result for each write of the commit, so the reply matches the request in length.
        QJsonArray results;
        for (int i = 0; i < writes; ++i)
            results.append(QJsonObject());
        const QJsonObject reply = path.endsWith(QStringLiteral(":commit"))
            ? QJsonObject{{QStringLiteral("writeResults"), results}}
            : QJsonObject{{QStringLiteral("fields"), QJsonObject()}};
        response.set_content(QJsonDocument(reply).toJson().toStdString(), "application/json");
    };
    cloud::CloudConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port);
    // The delays between attempts run from 20 to 100 ms, which lets several attempts pass within
    // the waiting time. The third one is where the user is told.
    config.retryFirst = std::chrono::milliseconds(20);
    config.retryLast = std::chrono::milliseconds(100);
    config.warnAfterAttempts = 3;
    Device writer(TestSupport::testRoot() + QStringLiteral("/writer.sqlite"), config);
    writer.signInAs("alice", "token-1", "code");
    const QStringList written{"T1", "T2", "T3", "T4", "T5"};
    for (const QString& id : written)
        await(writer.taskDB().addTask(id, task(id, "x"), "inbox", false));
    // Returns a copy taken under the lock, so the checks can walk through it while further sends
    // are recorded.
    const auto sent = [&] {
        const std::lock_guard lock(mutex);
        return sends;
    };
    // Early sends may hold fewer writes, as the tasks are added one after another while sending
    // has begun, so this waits for a send with all five. Four sends are one more than the attempts
    // before the warning, which shows that trying goes on after it.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return !writer.writeFailures.empty() && sent().size() >= 4 && sent().back().size() == 5; }, 10000));
    EXPECT_EQ(writer.writeFailures, std::vector<QString>{"tasks/T1"});
    EXPECT_EQ(await(writer.store->pendingCount()), 5);
    // A send of two has to be T1, T2 and one of three T1, T2, T3. Skipping a write or starting at
    // a later one breaks the comparison.
    for (const QStringList& ids : sent())
        EXPECT_EQ(ids, written.mid(0, ids.size())) << "a send starts at the oldest write and keeps the order";

    up = true;
    writer.store->resume(); // a send still in flight may fail once more: the retry follows
    ASSERT_TRUE(TestSupport::waitUntil([&] { return await(writer.store->pendingCount()) == 0; }, 10000));
    // The accepted send is the last one recorded, and it carries the five writes in the order they
    // were made.
    EXPECT_EQ(sent().back(), written);
    EXPECT_EQ(writer.writeFailures.size(), 1u) << "told once";
}

// Writes waiting in the outbox go to the emulator as one commit; one refused
// write of such a run is dropped alone, the others still arrive, in order.
TEST(OutboxBatches, aRefusedWriteInARunOfWritesLeavesTheOthersToArrive)
{
    SharedKey::cloudSync().set(true);
    Emulator emulator;
    const QString token = emulator.account("alice");
    emulator.account("bob");
    cloud::FieldMap bobs{{"userID", cloud::FieldValue::fromText("bob")}, {"title", cloud::FieldValue::fromText("bob's")}};
    // The document belongs to another account, so the write to "notes/X" made below in alice's
    // name is the one the emulator refuses.
    emulator.putDocument("notes", "X", bobs, "bob");
    ASSERT_TRUE(emulator.server->start(0));
    // Started once to get a port and then stopped, so the device's writes find nobody there. The
    // later start has to use the same port, or the device would keep calling the old one.
    const int port = emulator.server->port();
    emulator.server->stop(); // the writes wait in the outbox

    Device app(TestSupport::testRoot() + QStringLiteral("/batch.sqlite"), emulator.config());
    app.signInAs("alice", token, "code");
    const auto fields = [](const QString& title) {
        return cloud::FieldMap{{"userID", cloud::FieldValue::fromText("alice")},
                               {"title", cloud::FieldValue::fromText(title)}};
    };
    // Six writes with the refused one in second place, so four come after it. Two pairs depend on
    // order: "A" is set and then merged, "B" is set and then deleted.
    await(app.store->setDocument("notes", "A", fields("first")));
    await(app.store->setDocument("notes", "X", fields("not alice's")));
    await(app.store->mergeDocument("notes", "A", cloud::FieldMap{{"title", cloud::FieldValue::fromText("again")}}));
    await(app.store->setDocument("notes", "B", fields("third")));
    await(app.store->deleteDocument("notes", "B"));
    await(app.store->setDocument("notes", "C", fields("fourth")));
    EXPECT_EQ(await(app.store->pendingCount()), 6);

    ASSERT_TRUE(emulator.server->start(port));
    const int requestsBefore = emulator.server->requestCount();
    app.store->resume();
    // The refused write is dropped from the outbox, so the count can reach 0 although it did not
    // arrive.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return await(app.store->pendingCount()) == 0; }, 5000));
    // (The offline retries may have told of the first write too.)
    EXPECT_EQ(std::count(app.writeFailures.begin(), app.writeFailures.end(), QStringLiteral("notes/X")), 1)
        << "the refusal is told once, with the path";
    // 1 + 6 = 7: the commit writes nothing once a write in it is refused, so the six go again
    // singly. The count from before is subtracted because the first start of the server may have
    // served requests.
    EXPECT_LE(emulator.server->requestCount() - requestsBefore, 7) << "one commit, then each write once";
    const auto title = [&](const char* id) {
        // A document that is not there gives an empty title, which differs from the expected ones.
        return QJsonDocument::fromJson(emulator.storedFields("notes", id)).object()["title"].toObject()["stringValue"].toString();
    };
    // "again" needs the merge after the set. In the same way "B" is gone only if its delete came
    // after its set, and "C" shows that writes behind the refused one went through.
    EXPECT_EQ(title("A"), "again");
    EXPECT_EQ(title("X"), "bob's");
    EXPECT_TRUE(emulator.storedFields("notes", "B").isEmpty());
    EXPECT_EQ(title("C"), "fourth");
}

} // namespace
