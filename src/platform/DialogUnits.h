#pragma once
// Dialog layouts are drawn up in dialog units, as dialog templates are: a
// quarter of the font's average character width across, an eighth of its
// height down. The layout files (src/res/*.ui) hold those units; this turns
// them into pixels at the metrics of the dialog's own font, so the controls
// keep their proportions to the text whatever face and size are in use.
#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QFont;

namespace nimbrel {

struct DialogBaseUnits {
    int x = 0; // pixels for 4 horizontal dialog units
    int y = 0; // pixels for 8 vertical dialog units
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;
};

// The base units of a font, measured the way templates are laid out: the
// average width of the 52 Latin letters, rounded to whole pixels, and the
// font's line height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Moves and sizes every child of `dialog` from the dialog units its layout
// file gave it to pixels, and fixes the dialog's size at `templateUnits`:
// the operator cannot resize it. A combo box's template height counts its
// dropped list; the closed box keeps the height its font needs.
void LayOutFromDialogUnits(QDialog& dialog, const QSize& templateUnits);

} // namespace nimbrel
