// Opens one picker on its own, in light or dark:
//   velbin-preview date|time|endtime|timefields|recurrence [--dark] [--screenshot file.png]
#include "Arch/Feature.h"
#include "Components/DatePicker/DatePickerView.h"
#include "Components/Editor/FocusBinding.h"
#include "Components/RecurrencePicker/RecurrenceSelectionView.h"
#include "Components/TimeFields/TimeSelectorView.h"
#include "Components/TimePicker/TimePickerView.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyle>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <VelCore/DesignSystem/VelCoreAssets.h>

namespace {

void applyScheme(bool dark)
{
    // The override is set before any colour is looked up. From here on the appearance no longer
    // depends on the lightness of the window colour, which this function is about to change.
    VelCoreResources::setAppearance(dark ? Appearance::dark : Appearance::light);
    // Starting from the style's standard palette leaves the roles not set below at the style's own
    // values. The text roles must follow the scheme, or a light style's dark text would land on
    // the dark background.
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, Theme::customBackground());
    palette.setColor(QPalette::Base, Theme::customSecondaryBackground());
    palette.setColor(QPalette::Button, Theme::customSecondaryBackground());
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    QApplication::setPalette(palette);
}

// Builds the picker named on the command line and hands the parent to it. An unknown name gives
// null, which the caller must check before using the result.
QWidget* makePicker(const QString& name, QWidget* parent)
{
    // Read once, so the dates a picker starts with are offsets from the same moment.
    const Date now = Date::now();
    if (name == QLatin1String("date")) {
        // A marked range from two days ago to two days ahead.
        auto state = DatePickerFeature::State::withNewRange(now);
        state.selectedStartDate.set(now.addingTimeInterval(-2 * 86400));
        state.selectedEndDate.set(now.addingTimeInterval(2 * 86400));
        return new DatePickerView(arch::Store<DatePickerFeature>(state), 0, false, parent);
    }
    if (name == QLatin1String("time") || name == QLatin1String("endtime")) {
        // Both names open the same view and differ only in this flag and in nothing else that is
        // passed.
        const bool end = name == QLatin1String("endtime");
        return new TimePickerView([](Date date) { QTextStream(stdout) << "time selected: " << date.toString() << Qt::endl; }, end,
                                  now, std::nullopt, parent);
    }
    if (name == QLatin1String("timefields")) {
        auto* focus = new FocusBinding(parent);
        // The fields open on a range of one hour (3600 seconds) from now, and changes reported by
        // the view are printed to the terminal.
        return new TimeSelectorView(focus, now, now.addingTimeInterval(3600), [](Date start, Date end) {
            QTextStream(stdout) << "times: " << start.toString() << " - " << end.toString() << Qt::endl;
        }, parent);
    }
    if (name == QLatin1String("recurrence"))
        return new RecurrenceSelectionView(
            arch::Store<RecurrenceSelectionFeature>(RecurrenceSelectionFeature::State(QStringLiteral("Weekly"), now)),
            parent);
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velbin-preview"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows one picker of Velbin on its own."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("picker"), QStringLiteral("date, time, endtime, timefields or recurrence"));
    QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Draw in the dark scheme."));
    parser.addOption(dark);
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window to <file> and quit."),
                                  QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);
    const QStringList names = parser.positionalArguments();
    if (names.size() != 1) {
        // showHelp() ends the process with code 2 and does not return, so names.first() below has
        // exactly one entry to read.
        parser.showHelp(2);
    }
    // Palette and font are set before the first widget exists, so the window and the picker are
    // built with them from the start.
    applyScheme(parser.isSet(dark));
    FontManager::shared().applyApplicationFont();

    // The window lives on the stack and is declared after the application object, so it and its
    // child widgets are destroyed first, as Qt requires of widgets.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velbin preview: ") + names.first());
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    QWidget* picker = makePicker(names.first(), &window);
    if (!picker) {
        QTextStream(stderr) << "Unknown picker: " << names.first() << Qt::endl;
        // This ends the process too, so a null picker never reaches the layout.
        parser.showHelp(2);
    }
    column->addWidget(picker);
    if (names.first() == QLatin1String("timefields"))
        window.resize(420, 100);
    // The picker is measured at a width of 280. The 16-pixel margins on both sides add 32 each
    // way: a height of 300 for that width gives a window of 312 by 332.
    if (picker->hasHeightForWidth())
        window.resize(312, picker->heightForWidth(280) + 32);
    window.show();
    if (parser.isSet(screenshot)) {
        // The zero timer fires only once exec() runs. Called directly here, exit() would have no
        // loop to end and the program would stay open. The captured locals outlive the callback
        // because main is still inside exec(). The exit code tells a script whether the image was
        // saved.
        QTimer::singleShot(0, &window, [&] {
            const bool saved = window.grab().save(parser.value(screenshot));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
