#pragma once
// A record of the history in the station's words, for the nurse who reads
// the log: the history keeps its kinds and details as codes (what the CSV and
// other programs read), the log shows what they mean. A code without words
// is shown as it is, so nothing recorded is hidden.
#include <QString>

namespace nimbrel::station {

QString KindInWords(const QString& kind);
QString DetailInWords(const QString& kind, const QString& detail);

} // namespace nimbrel::station
