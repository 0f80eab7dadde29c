#pragma once
// The history's file: its tables and the settings of every connection to it.
// The writer's thread and the window's thread each have a connection of
// their own (a Qt SQL connection belongs to the thread that made it).
#include <QSqlDatabase>
#include <QString>

namespace nimbrel::station {

// Opens `path` as connection `name` in the calling thread, makes the tables
// when missing and proves the file can be written. An empty string, or why not.
QString OpenHistoryConnection(const QString& name, const QString& path);
void CloseHistoryConnection(const QString& name);

struct StoredTrend;

// A trend row's fields after its bed, in the tables' order (ts, min, max,
// last, level, drops): bound for a write, read from column `first` on.
void BindTrend(class QSqlQuery& q, const QString& bed, const StoredTrend& t);
StoredTrend ReadTrend(const class QSqlQuery& q, int first = 0);

// The reason a query failed, never empty.
QString ReasonOf(const class QSqlQuery& q);
QString ReasonOf(const QSqlDatabase& db);

} // namespace nimbrel::station
