#pragma once

#include <QString>

enum class ErrorMessageType { error, warning };

// A titled error or warning text of a feature.
struct ErrorMessage {
    QString message;
    QString title;
    ErrorMessageType type = ErrorMessageType::error;
};
