#pragma once
// The log as CSV (RFC 4180, UTF-8, CRLF): time (local, ISO 8601), bed, kind,
// detail. A cell that a spreadsheet would take for a formula (it begins with
// = + - @, a tab or a carriage return) is written with a leading apostrophe:
// a bed's text must not become a formula on the nurse's computer.
#include "station/StationHistory.h"

#include <QByteArray>
#include <vector>

namespace nimbrel::station {

QByteArray LogCsv(const std::vector<StoredRecord>& records, const QString& header);

} // namespace nimbrel::station
