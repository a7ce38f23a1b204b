#pragma once

class QWidget;

// Makes a text field draw on what lies behind it: only its base colour is set
// (clear), so its text and placeholder keep following the application's palette
// when the desktop's colour scheme changes while it is shown. A style sheet
// would fix every colour at the time it was applied.
void makeClearField(QWidget* field);
