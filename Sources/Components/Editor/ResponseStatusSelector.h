#pragma once

#include "Models/ResponseStatus.h"

#include <QWidget>

#include <functional>

class EditorButton;

// Yes / No / Maybe as editor rows; the caller passes the current reply.
class ResponseStatusSelector : public QWidget {
    Q_OBJECT
public:
    ResponseStatusSelector(ResponseStatus selectedStatus, std::function<void(ResponseStatus)> onStatusChange,
                           QWidget* parent = nullptr);
    QList<EditorButton*> choices() const { return m_choices; }

private:
    QList<EditorButton*> m_choices;
};
