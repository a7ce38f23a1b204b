// The export file a user picks for an import ("AppData.json"): the reader
// refuses it whole or reads every record; what it reads is written and read
// back the same, and turns into the program's values.

#include "FuzzSupport.h"

#include "Data/LocalStore/Export/ExportedData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Fuzz::bytes(data, size), &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    ExportedDataV1 file;
    try {
        file = ExportedDataV1::fromJson(json);
    } catch (const DecodingError&) {
        return 0;
    }
    const QByteArray written = file.toJson();
    const QJsonDocument again = QJsonDocument::fromJson(written, &error);
    Fuzz::check(error.error == QJsonParseError::NoError, "the export writer wrote no JSON", QString::fromUtf8(written));
    try {
        Fuzz::check(ExportedDataV1::fromJson(again.object()) == file, "export round trip", QString::fromUtf8(written));
    } catch (const DecodingError& e) {
        Fuzz::fail("cannot read the export it wrote", e.description() + u'\n' + QString::fromUtf8(written));
    }
    const ExportedData values = file.toExportedData();
    Fuzz::check(values.tasks.size() == file.tasks.size() && values.projects.size() == file.projects.size() &&
                    values.sections.size() == file.sections.size() && values.areas.size() == file.areas.size(),
                "records lost on the way to the program's values");
    return 0;
}
