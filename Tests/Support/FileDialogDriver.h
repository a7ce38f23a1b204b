#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QFileDialog;

namespace TestSupport {

// Goes through the next file dialog the program opens as a user would: into
// `browse` first (the dialog lists it, with every file in it), then it picks
// `choose` and accepts, or cancels when `choose` is empty.
class FileDialogDriver : public QObject {
public:
    FileDialogDriver(QString browse, QString choose);
    ~FileDialogDriver() override;

    // Whether a dialog was gone through, and the folder listings it showed.
    bool done() const { return m_done; }
    bool listed(const QString& folder) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drive(QFileDialog* dialog);
    void answer();

    QString m_browse;
    QString m_choose;
    QPointer<QFileDialog> m_dialog;
    QSet<QString> m_loaded;
    bool m_done = false;
};

} // namespace TestSupport
