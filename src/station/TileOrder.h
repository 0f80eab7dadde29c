#pragma once
// The order of the tiles: by name, with numbers counted as numbers, so "2"
// comes before "10" and "A-2" before "A-10".
#include <QString>

namespace nimbrel::station {

bool NameBefore(const QString& a, const QString& b);

// A key whose plain order is that order, made once per tile so that placing
// a tile among thousands costs a few string comparisons. Each run of digits
// becomes '0', its length without leading zeros and those digits; names of
// the same number ("01" and "1") have the same key, and NameBefore then
// tells them apart by their text. Bed names are ASCII: only '0' to '9' are digits.
QString OrderKey(const QString& name);

// NameBefore, for two names whose keys are at hand.
bool KeyBefore(const QString& keyA, const QString& a, const QString& keyB, const QString& b);

} // namespace nimbrel::station
