/*
 * Builds the whole CSV in memory, a header line and then one line per record; without records the
 * header stands alone.
 */
#include "station/LogCsv.h"

#include <QDateTime>
#include <QStringList>

namespace nimbrel::station {

namespace {

QString Cell(QString s)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (!s.isEmpty() && kFormulaStarts.contains(s[0]))
        s.prepend(QLatin1Char('\''));
    // Tested after the apostrophe went in, so a guarded cell is quoted too: =A1 ends up as "'=A1".
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r')) || s.startsWith(QLatin1Char('\''))) {
        // Doubling comes before wrapping, or the outer quotes would be doubled as well.
        s.replace(QLatin1String("\""), QLatin1String("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

} // namespace

QByteArray LogCsv(const std::vector<StoredRecord>& records, const QString& header)
{
    // The header bypasses Cell, so it must arrive as finished CSV.
    QByteArray out = header.toUtf8() + "\r\n";
    for (const StoredRecord& r : records) {
        const QString time = QDateTime::fromMSecsSinceEpoch(r.ms).toString(Qt::ISODateWithMs);
        out += QStringList{Cell(time), Cell(r.bed), Cell(r.kind), Cell(r.detail)}.join(QLatin1Char(',')).toUtf8();
        out += "\r\n";
    }
    return out;
}

} // namespace nimbrel::station
