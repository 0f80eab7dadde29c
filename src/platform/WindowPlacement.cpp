#include "platform/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace nimbrel {

namespace {

// Along the side, the window starts level with the anchor and is pushed back
// inside the screen when it would run off its far end.
int Along(int start, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

// Margin for a window manager's border and title that the frame does not yet
// show when the window has only just been mapped.
constexpr int kDecorationAllowance = 32;

} // namespace

QPoint BesidePosition(const QRect& anchor, const QSize& size, const QRect& available, int gap)
{
    const int y = Along(anchor.top(), size.height(), available.top(), available.height());
    const int x = Along(anchor.left(), size.width(), available.left(), available.width());
    const int right = anchor.left() + anchor.width() + gap;
    const int left = anchor.left() - gap - size.width();
    const int below = anchor.top() + anchor.height() + gap;
    const int above = anchor.top() - gap - size.height();
    if (right + size.width() <= available.left() + available.width())
        return {right, y};
    if (left >= available.left())
        return {left, y};
    if (below + size.height() <= available.top() + available.height())
        return {x, below};
    if (above >= available.top())
        return {x, above};
    return {right, y};
}

void PlaceBeside(QWidget& window, const QWidget& anchor)
{
    const QScreen* screen = anchor.screen();
    if (!screen)
        return;
    QSize size = window.frameGeometry().size().expandedTo(window.sizeHint());
    // A frame still without its border is given room for one.
    if (window.frameGeometry().size() == window.geometry().size())
        size += QSize(0, kDecorationAllowance);
    window.move(BesidePosition(anchor.frameGeometry(), size, screen->availableGeometry(), kDecorationAllowance / 2));
}

} // namespace nimbrel
