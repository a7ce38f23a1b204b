/*
 * Opens the store and turns a StoreError into a message box and an exit code. openStoreOrShowWhy
 * runs the opening; on that error make builds the box, with a first paragraph that headline picks
 * from the error's kind. A result without a value lets start-up go on, while a value comes only
 * after the box was closed.
 */
#include "App/StoreProblemWindow.h"

#include "Arch/Dependencies.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"

#include <QMessageBox>

namespace StoreProblemWindow {

namespace {

QString headline(StoreError::Kind kind)
{
    switch (kind) {
    case StoreError::Kind::newerSchema:
        return QMessageBox::tr("Your data was saved by a newer version of Velbin.");
    case StoreError::Kind::notADatabase:
        return QMessageBox::tr("Velbin's data file is damaged or is not a Velbin store.");
    case StoreError::Kind::readOnly:
        return QMessageBox::tr("Velbin's data file or its folder cannot be written.");
    case StoreError::Kind::diskFull:
        return QMessageBox::tr("The disk is full: Velbin cannot open its data.");
    default:
        return QMessageBox::tr("Velbin cannot open its data.");
    }
}

} // namespace

QMessageBox* make(const StoreError& error, const QString& path)
{
    // Plain text: the path and the engine's message are shown as they are.
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velbin"), QString(), QMessageBox::Close);
    box->setTextFormat(Qt::PlainText);
    // The three texts go into one arg call, which fills the places in a single pass: a "%1" inside
    // the path or the message stays as it is.
    box->setText(QMessageBox::tr("%1\n\n%2\n\nThe file is %3\nNothing in it was changed.")
                     .arg(headline(error.kind()), error.localizedDescription(), path));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box;
}

std::optional<int> openStoreOrShowWhy(const std::function<void()>& open)
{
    // Only StoreError ends here; any other exception passes on to the caller.
    try {
        if (open)
            open();
        else
            (void)arch::dependency<SwiftDataProvider>();
        return std::nullopt;
    } catch (const StoreError& error) {
        const QString path = ModelConfiguration::defaultStorePath();
        printFailure(QStringLiteral("Failed to create the app's model container"), error.localizedDescription());
        const std::unique_ptr<QMessageBox> box(make(error, path));
        box->exec();
        return 1;
    }
}

} // namespace StoreProblemWindow
