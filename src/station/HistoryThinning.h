#pragma once
// The history's retention, in slices: each Step() is one short transaction
// of at most kThinSliceRows rows, on queries that walk the tables' keys (a
// bed and a range of its times), so the writer can commit an alarm between
// two slices and no slice holds the file for long.
//
//   trend          seconds older than a day become their minute in
//                  trend_minutes (the lowest low, the highest high, the last
//                  second's value and level, the minute's drops);
//   trend_minutes  minutes older than kCoarseTrendMs are dropped;
//   both           points dated more than kTrendAheadMs ahead are dropped;
//   records        records older than kRecordMs are dropped, and the keys
//                  of the received events (received_events) as old.
#include <QSqlDatabase>
#include <QString>

#include <cstdint>

namespace nimbrel::station {

inline constexpr int kThinSliceRows = 2000;

class HistoryThinning {
public:
    HistoryThinning(const QString& connection, std::int64_t nowMs);

    // One slice. False once everything is done, or when the database refused (Error()).
    bool Step();
    const QString& Error() const { return m_error; }

private:
    enum class Phase { Seconds, Minutes, Records, Done };

    bool NextBed(const char* table);
    bool ThinSecondsOfBed();
    bool DropRange(const char* table, std::int64_t from, std::int64_t to);
    bool DropOldRecords();
    bool Fail(const class QSqlQuery& q);

    QSqlDatabase m_db;
    std::int64_t m_fine, m_coarse, m_ahead, m_records;
    Phase m_phase = Phase::Seconds;
    bool m_haveBed = false;
    QString m_bed;
    int m_bedStep = 0; // within a bed: 0 the points ahead, 1 the old ones
    QString m_error;
};

} // namespace nimbrel::station
