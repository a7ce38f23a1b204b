#pragma once

#include <QWidget>

#include <functional>

class EditorButton;

// The attendance reply of an event (the order of the event model's cases).
enum class ResponseStatus { none, accepted, tentative, declined, needsAction };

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
