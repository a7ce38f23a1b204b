#pragma once

#include <QWidget>

#include <memory>

class LottiePlayer;
class QTimer;

// Plays one shipped animation, fitted and centred; a file that fails to load
// leaves a still placeholder frame (and a log line), never a crash.
class AnimationView : public QWidget {
    Q_OBJECT
public:
    explicit AnimationView(const QString& fileName, QWidget* parent = nullptr);
    ~AnimationView() override;

    QString fileName() const { return m_fileName; }
    bool isPlaying() const;
    bool hasAnimation() const;
    size_t currentFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_fileName;
    std::unique_ptr<LottiePlayer> m_player;
    QTimer* m_timer;
    size_t m_frame = 0;
};

using RiveView = AnimationView;

// The loading indicator: "loader" in the light scheme, "loader-dark" in the
// dark one, in a square of `size` points; follows scheme changes.
class LoaderView : public QWidget {
    Q_OBJECT
public:
    explicit LoaderView(double size, QWidget* parent = nullptr);
    AnimationView* animation() const { return m_animation; }

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    double m_size;
    AnimationView* m_animation = nullptr;
};
