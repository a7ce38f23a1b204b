#pragma once

#include <QString>

#include <functional>

class QPixmap;
class QWidget;

namespace TestSupport {

// The temporary folder of the running test; application-support data and the
// settings file of the test live below it.
QString testRoot();

// Saves a picture of the widget to $VELBIN_SCREENSHOT_DIR/<name>.png (when set),
// with the shown windows it owns (sheets, dialogs) drawn where they stand, and
// fails the test for each text in it too faint against its background.
void saveScreenshot(QWidget* widget, const QString& name);
// Draws the shown windows `widget` owns over `shot`, a picture of the widget.
void drawChildWindows(QWidget* widget, QPixmap& shot);

// Runs the event loop until the predicate holds or the timeout passes. The
// default is generous: a loaded CI machine can take seconds for a few jobs.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 10000);

} // namespace TestSupport
