#pragma once

#include "Arch/Shared.h"
#include "Models/DaySummary.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class FirestoreClient;
class NetworkMonitor;
#include <QDialog>
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The Today screen's day summary card: "ready" with a Dismiss button while
// the summary is unseen, only its title once seen; a click opens the sheet
// with the summary as a timeline. Reads the shared `daySummary`; Dismiss
// marks the summary seen here at once and in the cloud.
class SuggestionCardView : public QWidget {
    Q_OBJECT
public:
    // The cloud client of the current scope; `networkMonitor` (not owned)
    // chooses the sheet's empty state, none counting as connected.
    explicit SuggestionCardView(NetworkMonitor* networkMonitor = nullptr, QWidget* parent = nullptr);
    SuggestionCardView(std::shared_ptr<FirestoreClient> firestoreClient, NetworkMonitor* networkMonitor,
                       QWidget* parent = nullptr);

    // True when there is no summary or it is not seen.
    bool isUnseen() const;
    bool showSheet() const { return m_sheet != nullptr; }
    QWidget* dismissButton() const { return m_dismiss; }
    QLabel* messageLabel() const { return m_message; }
    // The open sheet's scroll content, or nullptr.
    QWidget* sheetContent() const;

    void openSheet();
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    void renderSheet();

    arch::Shared<std::optional<DaySummary>> m_daySummary;
    std::shared_ptr<FirestoreClient> m_firestoreClient;
    QPointer<NetworkMonitor> m_networkMonitor;
    QPointer<QDialog> m_sheet;
    QScrollArea* m_sheetScroll = nullptr;
    QVBoxLayout* m_layout;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QWidget* m_divider;
    QWidget* m_dismissRow;
    QWidget* m_dismiss;
};
