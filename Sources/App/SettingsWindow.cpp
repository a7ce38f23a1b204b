/*
 * Builds the fixed-size settings window: the store moves into a view that fills the layout, and
 * the close shortcut goes through QWidget::close.
 */
#include "App/SettingsWindow.h"

#include "Components/Base/FocusRing.h"
#include "Components/Warning/WarningBanner.h"
#include "Settings/SettingsView.h"

#include <QAction>
#include <QVBoxLayout>

// Qt::Window keeps this a separate window even with a parent, which still owns it.
SettingsWindow::SettingsWindow(arch::Store<SettingsFeature> store, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Settings"));
    // Closing deletes the window with its view and banner, so pointers to them must not outlive
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    FocusRing::install();
    setFixedSize(fixedWidth, fixedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(std::move(store), QStringLiteral("Profile"), SettingsView::defaultSidebarItems(), this);
    layout->addWidget(m_view);
    m_warning = new WarningBanner(this);
    auto* close = new QAction(tr("Close"), this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The shortcut works only once the action belongs to a widget.
    addAction(close);
}
