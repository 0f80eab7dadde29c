#pragma once
// The history as a list: filtered by bed and by time, newest last, exported
// to CSV. It reads the same file the station writes (WAL: reading never
// holds the writer up).
#include "station/StationHistory.h"

#include <QWidget>

class QComboBox;
class QDateTimeEdit;
class QTableWidget;

namespace nimbrel::station {

class LogView final : public QWidget {
    Q_OBJECT
public:
    LogView(const StationHistory& history, const QStringList& beds, std::int64_t nowMs, QWidget* parent = nullptr);

    void Show(); // reads with the filter as set
    // Writes what is shown to `path`; empty, or why it failed.
    QString Export(const QString& path) const;
    void SetFilter(const QString& bed, std::int64_t fromMs, std::int64_t toMs);
    int Rows() const;

private:
    const StationHistory& m_history;
    QComboBox* m_bed;
    QDateTimeEdit* m_from;
    QDateTimeEdit* m_to;
    QTableWidget* m_table;
    std::vector<StoredRecord> m_shown;
};

} // namespace nimbrel::station
