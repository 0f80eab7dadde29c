#pragma once
// The application's icon: a drop falling in a drip chamber, drawn at the
// sizes a window's caption and the version box ask for.
// The installed icons are made from the same drawing.
#include <QIcon>
#include <QImage>

namespace nimbrel {

QIcon AppIcon();
// The icon at size x size pixels, on a transparent ground; needs no display.
QImage AppIconImage(int size);

} // namespace nimbrel
