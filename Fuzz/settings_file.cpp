// The settings file (velbin.conf): whatever another program or a half-written
// copy leaves in it reads without building foreign types, in bounded time,
// and every value read is written and read back the same.

#include "FuzzSupport.h"

#include "Platform/Settings/SettingsText.h"
#include "Platform/Settings/TypedSettings.h"

#include <QFile>

namespace {

// A new path for every file: QSettings caches what it read per path.
QString freshPath()
{
    static quint64 count = 0;
    return Fuzz::scratchFolder() + QStringLiteral("/velbin%1.conf").arg(++count);
}

QString textOf(const QVariant& value)
{
    const auto text = SettingsText::encode(value);
    Fuzz::check(text.has_value(), "a value read has a type the settings do not keep", value.metaType().name());
    return text->metaType() == QMetaType::fromType<QStringList>() ? text->toStringList().join(u'\x1f')
                                                                  : text->toString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);

    // The text itself: what is parsed, written and parsed again is the same.
    const SettingsText::Map parsed = SettingsText::parse(input);
    Fuzz::check(SettingsText::parse(SettingsText::write(parsed)) == parsed, "text round trip",
                QString::fromUtf8(SettingsText::write(parsed)));

    const QString path = freshPath();
    {
        QFile file(path);
        Fuzz::check(file.open(QIODevice::WriteOnly), "scratch file");
        file.write(input);
    }
    const QString copyPath = freshPath();
    const QString restartPath = freshPath();
    TypedSettings settings(path);
    {
        TypedSettings copy(copyPath);
        for (const QString& key : settings.keys())
            if (const auto value = settings.value(key))
                copy.setValue(key, *value);
    }
    // A restart: what was written reads back as it was read.
    QFile::copy(copyPath, restartPath);
    TypedSettings again(restartPath);
    for (const QString& key : settings.keys()) {
        const auto value = settings.value(key);
        if (!value)
            continue;
        const auto back = again.value(key);
        Fuzz::check(back.has_value(), "a value written does not read back", key);
        Fuzz::check(back->metaType() == value->metaType(), "type changed", key);
        Fuzz::check(textOf(*back) == textOf(*value), "value changed", key + u'=' + textOf(*value));
    }
    QFile::remove(restartPath);
    QFile::remove(path);
    QFile::remove(copyPath);
    return 0;
}
