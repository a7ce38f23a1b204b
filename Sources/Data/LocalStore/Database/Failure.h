#pragma once

#include <QString>

#include <exception>

// One line on the standard output.
void printLine(const QString& line);

// The one way the stores print a failure they report themselves: one line on
// the standard output, "<text>: <the error's description>".
void printFailure(const QString& text, const QString& description);
// The description of a StoreError, else the error's own text.
void printFailure(const QString& text, const std::exception& error);
