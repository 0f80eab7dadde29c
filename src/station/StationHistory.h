#pragma once
// The station's history in SQLite (write-ahead log): every record of the
// station (alarms and their ends, pauses, the beds' events, refused
// messages), the beds' trend, and the bags entered.
//
// The window's thread only hands writes over and reads: a writer thread of
// its own (HistoryWriter) commits, checkpoints and thins, so no disk, however
// slow or full, and no history, however large, holds the window. An alarm's
// record is committed before Record() returns (the wait is bounded, so a
// stuck disk cannot freeze the window: the record then stays pending and is
// written when the disk answers); an event handed to KeepReceived() likewise,
// from any thread; the other records within a second, the trend and the bags
// once a minute, so a crash loses at most the last minute of trend.
//
// Retention: the trend is kept a second at a time for kFineTrendMs, then a
// minute at a time until kCoarseTrendMs; records are kept kRecordMs, within
// each bed's quota. Thin() starts this (at the open and every hour) in
// slices on the writer's thread.
//
// When the history cannot be kept (a folder that cannot be made, a file
// that is not a database, read-only, a full disk, the file removed), Fault()
// says why, and the station shows and sounds it as a technical alarm.
#include "station/HistoryTypes.h"
#include "station/PendingWrites.h"
#include "station/WardStation.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace nimbrel::station {

class HistoryWriter;

class StationHistory {
public:
    explicit StationHistory(const HistoryLimits& limits = {});
    ~StationHistory();
    StationHistory(const StationHistory&) = delete;
    StationHistory& operator=(const StationHistory&) = delete;

    // $XDG_DATA_HOME/nimbrel-station/ ($HOME/.local/share when unset).
    static QString DefaultFolder();
    // Opens or makes history.sqlite in `folder`; an empty string, or why not.
    // The writer keeps trying when it cannot, so a disk that comes back is used.
    QString Open(const QString& folder);
    bool IsOpen() const;
    QString FilePath() const { return m_path; }

    void Record(const station::Record& r);
    // From any thread (the broker client's, before it acknowledges the
    // message): a bed's event as it came, received at `ms`, committed before
    // this returns true; false when the disk refused or waitMs passed (it
    // stays pending then). Kept once by its run and number: a repeat changes
    // nothing, and the record the station makes of it later (Record) is the
    // one record of it; should the station end before making that record,
    // the next Open makes it, as an event told late.
    bool KeepReceived(const QString& bed, const BedEvent& e, std::int64_t ms, int waitMs);
    void Trend(const QString& bed, const TrendPoint& t);
    void Bag(const QString& bed, const station::Bag& bag);
    // Commits what was gathered; false when the database refused or waitMs passed.
    bool Flush(int waitMs = 2000);
    // Starts the retention on the writer's thread; returns at once.
    void Thin(std::int64_t nowMs);
    // Nothing pending and no retention running, within waitMs.
    bool WaitIdle(int waitMs);

    // The retention (or a bed's quota) is being applied.
    bool Maintaining() const;
    // Why the history is not being kept now (or was removed), or empty.
    QString Fault() const;
    DroppedWrites Dropped() const;

    std::map<QString, station::Bag> Bags() const;
    // Records with ms in [fromMs, toMs], of one bed or all (empty bed), oldest first, at most `limit`.
    std::vector<StoredRecord> Records(const QString& bed, std::int64_t fromMs, std::int64_t toMs,
                                      int limit = 100000) const;
    // Minutes and seconds of one bed from fromTs on, oldest first.
    std::vector<StoredTrend> TrendOf(const QString& bed, std::int64_t fromTs) const;

    // The kinds committed at once: those the window shows as an alarm.
    static bool IsAlarmKind(const QString& kind) { return IsAlarmRecordKind(kind); }
    // A detail of more than mostBytes of UTF-8, cut there and saying so.
    static QString CappedDetail(const QString& detail, std::size_t mostBytes);

private:
    StoredRecord Stored(const station::Record& r) const;
    bool Reader() const; // the window's connection, opened again after the file was replaced

    const HistoryLimits m_limits;
    QString m_connection;
    QString m_path;
    QString m_openFault;
    std::unique_ptr<HistoryWriter> m_writer;
    mutable int m_readerGeneration = -1;
};

} // namespace nimbrel::station
