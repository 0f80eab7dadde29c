#pragma once
// The face and size of the texts a device context draws by default, the
// panel's table, status lines and buttons: IPA Gothic, the Japanese Gothic face
// the setup installs on every machine, so every desktop draws the panel alike.
//
// 16 pixels is the largest size that keeps the table's layout: its text box
// (17 pixels high, drawn 1 pixel below a rule) stays clear of the next rule 20
// pixels down, and the longest label, "警告までの時間(s)" (136 pixels), ends
// left of the column rule at x = 140.
#include <QFont>

namespace nimbrel {

inline constexpr int kSystemFontPixels = 16;

QFont SystemFont();

} // namespace nimbrel
