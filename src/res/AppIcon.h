#pragma once
// The application's icon: a drop falling in a drip chamber, drawn at the
// sizes a window's caption and the version box ask for.
#include <QIcon>

namespace nimbrel {

QIcon AppIcon();

} // namespace nimbrel
