#pragma once

#include <QMainWindow>

// The main window of the program.
class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 1000;
    static constexpr int minimumHeight = 600;

    explicit AppWindow(QWidget* parent = nullptr);
};
