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

// Room for a window manager's title bar and borders, which the frame of a
// window not yet shown does not include.
constexpr int kDecorationAllowance = 32;
constexpr int kBorderAllowance = 8;

} // namespace

Beside BesidePosition(const QRect& anchor, const QSize& size, const QRect& available, int gap)
{
    const QPoint stays = anchor.topLeft();
    const int y = Along(anchor.top(), size.height(), available.top(), available.height());
    const int x = Along(anchor.left(), size.width(), available.left(), available.width());
    const int availableRight = available.left() + available.width();
    const int right = anchor.left() + anchor.width() + gap;
    const int left = anchor.left() - gap - size.width();
    const int below = anchor.top() + anchor.height() + gap;
    const int above = anchor.top() - gap - size.height();
    if (right + size.width() <= availableRight)
        return {stays, {right, y}};
    if (left >= available.left())
        return {stays, {left, y}};
    const int pairWidth = anchor.width() + gap + size.width();
    if (pairWidth <= available.width()) {
        const int anchorX = availableRight - pairWidth;
        return {{anchorX, anchor.top()}, {anchorX + anchor.width() + gap, y}};
    }
    if (below + size.height() <= available.top() + available.height())
        return {stays, {x, below}};
    if (above >= available.top())
        return {stays, {x, above}};
    return {stays, {right, y}};
}

void PlaceBeside(QWidget& window, QWidget& anchor)
{
    const QScreen* screen = anchor.screen();
    if (!screen)
        return;
    QSize size = window.frameGeometry().size().expandedTo(window.sizeHint());
    // A frame still without its border is given room for one.
    if (window.frameGeometry().size() == window.geometry().size())
        size += QSize(kBorderAllowance, kDecorationAllowance);
    const Beside at =
        BesidePosition(anchor.frameGeometry(), size, screen->availableGeometry(), kDecorationAllowance / 2);
    if (at.anchor != anchor.frameGeometry().topLeft())
        anchor.move(at.anchor);
    window.move(at.window);
}

} // namespace nimbrel
