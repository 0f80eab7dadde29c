/*
 * Measures a font's base units, then scales each direct child of a dialog and the dialog itself
 * from template units to pixels.
 */
#include "platform/DialogUnits.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>

namespace nimbrel {

namespace {
// a × b / c rounded to the nearest integer, as the templates' conversion does.
int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) * b * 2 + c) / (2LL * c)); }
} // namespace

QRect DialogBaseUnits::ToPixels(const QRect& units) const
{
    const int left = MulDiv(units.left(), x, 4);
    const int top = MulDiv(units.top(), y, 8);
    // At x = 6, a width of 50 units gives (50 * 6 * 2 + 4) / 8 = 75 pixels.
    return {left, top, MulDiv(units.width(), x, 4), MulDiv(units.height(), y, 8)};
}

QSize DialogBaseUnits::ToPixels(const QSize& units) const
{
    return {MulDiv(units.width(), x, 4), MulDiv(units.height(), y, 8)};
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds the letter average to nearest: 338 pixels give 338 / 26 = 13, then (13 + 1) / 2 = 7
    // for a mean of 6.5.
    return {(letters / 26 + 1) / 2, fm.height()};
}

void LayOutFromDialogUnits(QDialog& dialog, const QSize& templateUnits)
{
    const DialogBaseUnits units = BaseUnitsOf(dialog.font());
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QRect r = units.ToPixels(child->geometry());
        if (auto* combo = qobject_cast<QComboBox*>(child))
            r.setHeight(combo->sizeHint().height());
        // The pixels replace the units in the child's own geometry, so a second pass over the same
        // dialog would scale them again.
        child->setGeometry(r);
    }
    dialog.setFixedSize(units.ToPixels(templateUnits));
}

} // namespace nimbrel
