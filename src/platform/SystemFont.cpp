#include "platform/SystemFont.h"

namespace nimbrel {

QFont SystemFont()
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(kSystemFontPixels);
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferFullHinting); // crisp stems at this small size
    return font;
}

} // namespace nimbrel
