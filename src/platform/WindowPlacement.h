#pragma once
// Where a second window of the program goes: beside its main window, never
// over it, so that neither hides the other's controls on a small screen or
// under a window manager that stacks new windows where the last one was.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace nimbrel {

// The top-left corner for a window whose frame is `size`, next to `anchor`
// (a frame too) on a screen whose free area is `available`: to its right,
// else to its left, else below, else above, each `gap` pixels off and kept
// inside the screen along the side. When none of them fits, to the right all
// the same, running off the screen rather than over the anchor.
QPoint BesidePosition(const QRect& anchor, const QSize& size, const QRect& available, int gap);

// Moves `window` beside `anchor`, by the frames both have on screen now.
void PlaceBeside(QWidget& window, const QWidget& anchor);

} // namespace nimbrel
