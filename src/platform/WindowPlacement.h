#pragma once
// Where a second window of the program goes: beside its main window, never
// over it, so that neither hides the other's controls on a small screen or
// under a window manager that stacks new windows where the last one was.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace nimbrel {

struct Beside {
    QPoint anchor; // where the anchor's frame goes (mostly where it is)
    QPoint window; // where the window's frame goes
};

// A window whose frame is `size`, next to `anchor` (a frame too) on a screen
// whose free area is `available`, `gap` pixels off: to its right, else to its
// left, kept inside the screen along the side. When neither side has room
// where the anchor is but the two fit side by side, the anchor moves left just
// enough; else the window goes below, else above; when nothing fits, to the
// right all the same, running off the screen rather than over the anchor.
Beside BesidePosition(const QRect& anchor, const QSize& size, const QRect& available, int gap);

// Moves `window` (and, where it must, `anchor`) so that `window` is beside
// `anchor`, by the frames both have on screen now.
void PlaceBeside(QWidget& window, QWidget& anchor);

} // namespace nimbrel
