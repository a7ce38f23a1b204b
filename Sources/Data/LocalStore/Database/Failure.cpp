/*
 * Prints lines and failure messages as UTF-8 on the standard output; both printFailure forms end
 * in printLine.
 */
#include "Data/LocalStore/Database/Failure.h"

#include "Data/LocalStore/Schema/StoreError.h"

#include <cstdio>

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Output to a pipe or file is buffered, so an unflushed line could be lost in a crash.
    std::fflush(stdout);
}

void printFailure(const QString& text, const QString& description)
{
    printLine(text + QStringLiteral(": ") + description);
}

void printFailure(const QString& text, const std::exception& error)
{
    if (const auto* store = dynamic_cast<const StoreError*>(&error))
        printFailure(text, store->localizedDescription());
    else
        printFailure(text, QString::fromUtf8(error.what()));
}
