#pragma once

class QScrollArea;

// A scroll area of a floating list: no frame, no background of its own (the
// list's panel shows through) and a slim scroll indicator over the rows.
void styleOverlayScroll(QScrollArea* area);
