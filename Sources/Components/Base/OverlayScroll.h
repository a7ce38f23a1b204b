#pragma once

class QScrollArea;
class QWidget;

// Sets `content` as the area's widget with neither drawing a background, so that what lies
// behind shows through (setWidget alone has the widget fill itself in the window colour).
void setSeeThroughWidget(QScrollArea* area, QWidget* content);

// A scroll area of a floating list: no frame, no background of its own (the
// list's panel shows through) and a slim scroll indicator over the rows.
void styleOverlayScroll(QScrollArea* area);
