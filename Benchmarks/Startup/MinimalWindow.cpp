// The yardstick of the start-up benchmark: a Qt Widgets program that shows one
// window of the main window's size and says so once its first frame is painted.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

class Window : public QLabel {
public:
    Window() : QLabel(QStringLiteral("Hello")) { resize(1000, 600); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!m_told) {
            m_told = true;
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "Main window shown: minimal\n");
                std::fflush(stderr);
            });
        }
    }

private:
    bool m_told = false;
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.show();
    return QApplication::exec();
}
