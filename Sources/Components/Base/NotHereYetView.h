#pragma once

#include <QWidget>

// The stand-in of a screen that this build does not have yet: its name and a
// line saying so, centred on a plain background.
class NotHereYetView : public QWidget {
    Q_OBJECT
public:
    NotHereYetView(const QString& title, const QString& line, QWidget* parent = nullptr);
};
