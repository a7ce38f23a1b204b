#include "Platform/Settings/SettingsText.h"
#include "Platform/Settings/TypedSettings.h"
#include "Support/TestEnvironment.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <limits>

// A type a settings file could name: counts every time something builds or
// reads one, so a test sees whether the reader obeyed the file.
struct Tripwire {
    Tripwire() { ++built; }
    Tripwire(const Tripwire&) { ++built; }
    Tripwire& operator=(const Tripwire&) = default;
    static inline int built = 0;
    static inline int streamedIn = 0;
    bool operator==(const Tripwire&) const { return true; }
};
Q_DECLARE_METATYPE(Tripwire)

QDataStream& operator<<(QDataStream& out, const Tripwire&) { return out << qint32(7); }
QDataStream& operator>>(QDataStream& in, Tripwire&)
{
    ++Tripwire::streamedIn;
    qint32 ignored = 0;
    return in >> ignored;
}

namespace {

class TypedSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        qRegisterMetaType<Tripwire>();
        Tripwire::built = 0;
        Tripwire::streamedIn = 0;
        messages().clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type >= QtWarningMsg)
                messages().append(text);
        });
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static bool warned(const QString& fragment)
    {
        return std::any_of(messages().begin(), messages().end(), [&](const QString& m) { return m.contains(fragment); });
    }

    // The text QSettings' own INI format writes. Written elsewhere and copied:
    // QSettings keeps what it wrote in a cache per path, which would hide the
    // file from the reader under test.
    static QByteArray iniText(const std::function<void(QSettings&)>& write)
    {
        static int count = 0;
        const QString scratch = TestSupport::testRoot() + QStringLiteral("/scratch%1.conf").arg(++count);
        {
            QSettings settings(scratch, QSettings::IniFormat);
            write(settings);
        }
        QFile file(scratch);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void writeFile(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The setting as this program read it before: QSettings' INI reader, then
    // a conversion to the type named beside it.
    static std::optional<QVariant> oldRead(const QByteArray& text, const QString& key)
    {
        QSettings old(freshCopy(text), QSettings::IniFormat);
        QVariant raw = old.value(key);
        const QMetaType type = QMetaType::fromName(old.value("_types/" + key).toString().toLatin1());
        if (!raw.isValid() || (raw.metaType() != type && !raw.convert(type)))
            return std::nullopt;
        return raw;
    }
    // The text at a path no reader has seen in this process, as after a restart.
    static QString freshCopy(const QByteArray& text)
    {
        static int count = 0;
        const QString copy = TestSupport::testRoot() + QStringLiteral("/copy%1.conf").arg(++count);
        QFile file(copy);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return copy;
    }
    static int mode(const QString& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return int(info.st_mode & 0777);
    }
    QByteArray fileText() const
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QString m_path = TestSupport::testRoot() + QStringLiteral("/settings/velbin.conf");
    QtMessageHandler m_previous = nullptr;
};

// Every kind of value the settings keep, with the texts that need escaping.
QList<std::pair<QString, QVariant>> everyKeptValue()
{
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    return {
        {"yes", true},
        {"no", false},
        {"int", -42},
        {"uint", 4000000000u},
        {"long", qlonglong(-1) << 40},
        {"ulong", std::numeric_limits<qulonglong>::max()},
        {"double", 1.25},
        {"tenth", 0.1},
        {"tiny", -1e-300},
        {"float", 240.5f},
        {"floatTenth", 0.1f},
        {"text", QStringLiteral("Rounded")},
        {"empty", QString()},
        {"at", QStringLiteral("@Variant(x)")},
        {"atat", QStringLiteral("@@")},
        {"separators", QStringLiteral("a, b; c=d")},
        {"spaces", QStringLiteral("  padded  ")},
        {"escapes", QStringLiteral("quote \" backslash \\ newline \n tab \t bell \a end")},
        {"hexAfterControl", QString::fromUtf16(u"\x01" "abc\x1f" "F")},
        {"nul", QString::fromUtf16(u"a\0b", 3)},
        {"unicode", QString::fromUtf8("café € 日本 🙂")},
        {"noItems", QStringList()},
        {"oneItem", QStringList{"only, item"}},
        {"items", QStringList{"a", "b, c", "@d", "", " e "}},
        {"bytes", allBytes},
        {"group/inner", QStringLiteral("in a group")},
        {"General", QStringLiteral("a key named like the top section")},
        {"odd key=1;%", 3},
    };
}

void expectSameValue(const std::optional<QVariant>& read, const QVariant& written, const QString& key)
{
    SCOPED_TRACE(key.toStdString());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->metaType(), written.metaType()) << read->metaType().name();
    EXPECT_EQ(*read, written) << read->toString().toStdString();
}

TEST_F(TypedSettingsTest, EveryKeptTypeReadsBackFromEveryWriter)
{
    // Written the way this program wrote its settings before (QSettings' own
    // INI format, the type name beside each key).
    writeFile(iniText([](QSettings& old) {
        for (const auto& [key, value] : everyKeptValue()) {
            old.setValue(key, value);
            old.setValue("_types/" + key, QString::fromLatin1(value.metaType().name()));
        }
    }));
    {
        TypedSettings settings(m_path);
        for (const auto& [key, value] : everyKeptValue())
            expectSameValue(settings.value(key), value, key);
    }

    // Written now, read after a restart, and still readable by the old reader.
    QFile::remove(m_path);
    {
        TypedSettings settings(m_path);
        for (const auto& [key, value] : everyKeptValue())
            settings.setValue(key, value);
    }
    TypedSettings reopened(freshCopy(fileText()));
    for (const auto& [key, value] : everyKeptValue()) {
        expectSameValue(reopened.value(key), value, key);
        // The old reader read its own empty lists as absent.
        if (key != "noItems")
            expectSameValue(oldRead(fileText(), key), value, "old reader: " + key);
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(TypedSettingsTest, AFileNamingOtherTypesNeverBuildsThem)
{
    // The file another writer could leave: a value serialised as a type of
    // its own choosing, and type names the settings do not keep.
    writeFile(iniText([](QSettings& other) {
        other.setValue("streamed", QVariant::fromValue(Tripwire()));
        other.setValue("named", 1);
        other.setValue("_types/named", "Tripwire");
        other.setValue("bitmap", 1);
        other.setValue("_types/bitmap", "QBitmap");
        other.setValue("plain", 2.5);
        other.setValue("_types/plain", "double");
        other.setValue("_types/streamed", "Tripwire");
    }));
    ASSERT_TRUE(fileText().contains("@Variant("));
    Tripwire::built = 0;
    Tripwire::streamedIn = 0;

    TypedSettings settings(m_path);
    EXPECT_EQ(settings.value("streamed"), std::nullopt);
    EXPECT_EQ(settings.value("named"), std::nullopt);
    EXPECT_EQ(settings.value("bitmap"), std::nullopt);
    EXPECT_EQ(settings.value("plain"), QVariant(2.5));
    // A write merges with the file: the foreign entries stay text.
    settings.setValue("added", true);
    EXPECT_EQ(TypedSettings(m_path).value("streamed"), std::nullopt);
    EXPECT_EQ(TypedSettings(m_path).value("added"), QVariant(true));

    EXPECT_EQ(Tripwire::built, 0);
    EXPECT_EQ(Tripwire::streamedIn, 0);
    EXPECT_TRUE(warned("named") && warned("QBitmap") && warned("streamed"));
}

TEST_F(TypedSettingsTest, HandWrittenTextReadsAsTextAndBadNumbersAsAbsent)
{
    writeFile("; a comment\n"
               "[General]\n"
               "name = \"Quicksand, Medium\"  \n"
               "list = a, b ,c\n"
               "continued = one\\\n two\n"
               "big=1e400\n"
               "hugeFloat=1e39\n"
               "word=maybe\n"
               "variant=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\aQBitmap)\n"
               "[_types]\n"
               "big=double\n"
               "hugeFloat=float\n"
               "word=bool\n");

    TypedSettings settings(m_path);
    EXPECT_EQ(settings.value("name"), QVariant(QStringLiteral("Quicksand, Medium")));
    EXPECT_EQ(settings.value("list"), QVariant(QStringList{"a", "b", "c"}));
    EXPECT_EQ(settings.value("continued"), QVariant(QStringLiteral("one two")));
    for (const char* key : {"big", "hugeFloat", "word", "variant"})
        EXPECT_EQ(settings.value(key), std::nullopt) << key;
    EXPECT_EQ(settings.keys().size(), 7);
}

TEST_F(TypedSettingsTest, TheFileAndItsFolderAreTheUsersAlone)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    {
        TypedSettings settings(m_path);
        settings.setValue("showPet", false);
        settings.setValue("fontSizeFactor", 1.25);
    }
    EXPECT_EQ(mode(m_path), 0600);
    EXPECT_EQ(mode(folder), 0700);

    // A file left readable by others (an older version made it so) is
    // closed at the next write, and stays closed across rewrites.
    ::chmod(QFile::encodeName(m_path).constData(), 0644);
    TypedSettings settings(m_path);
    settings.remove("showPet");
    settings.setValue("showPet", true);
    EXPECT_EQ(mode(m_path), 0600);
    EXPECT_EQ(TypedSettings(m_path).value("fontSizeFactor"), QVariant(1.25));
}

TEST(SettingsTextTest, KeptTypesOnlyByName)
{
    EXPECT_EQ(SettingsText::keptType(u"double"), QMetaType::fromType<double>());
    EXPECT_EQ(SettingsText::keptType(u"QStringList"), QMetaType::fromType<QStringList>());
    for (const char16_t* name : {u"QBitmap", u"QVariantMap", u"QDateTime", u"Double", u""})
        EXPECT_FALSE(SettingsText::keptType(name).isValid());
    EXPECT_FALSE(SettingsText::encode(QVariant::fromValue(QSize(1, 2))));
}

} // namespace

namespace {

// Texts the fuzzer found hard: parsed, written and parsed again, the same.
TEST(SettingsTextTest, ReadWrittenAndReadAgainIsTheSame)
{
    const char* const texts[] = {
        "[General]\nlist/=a, \"b, c\", @@d[\nempty=@InvGe",
        "[a\\b]\nk\\=1\n[%General]\nx=\\xd800z\n[general]\ny=\"\" , \" \"\n",
        "k=\\\n\\0\\08 ,\n",
    };
    for (const char* text : texts) {
        const SettingsText::Map parsed = SettingsText::parse(text);
        const QByteArray written = SettingsText::write(parsed);
        EXPECT_EQ(SettingsText::parse(written), parsed) << text << "\n->\n" << written.constData();
    }
}

} // namespace
