/*
 * Shows the stored records of one bed or of all beds over a time range, in a window of its own,
 * and saves them as CSV. Show reads the filter widgets, queries the history into m_shown and fills
 * the table from it; the constructor and SetFilter both end by calling it. Export writes m_shown
 * without a new query, so a filter changed but not yet applied with the show button does not
 * affect the file.
 */
#include "station/LogView.h"

#include "res/StationTexts.h"
#include "station/LogCsv.h"
#include "station/RecordWords.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nimbrel::station {

namespace {
constexpr int kMostRows = 50000; // a view, not the export of a year: the filter narrows it
}

LogView::LogView(const StationHistory& history, const QStringList& beds, std::int64_t nowMs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_history(history)
{
    setWindowTitle(station_text::LogTitle());
    // Closing the window deletes it, so it must be created with new, and a pointer kept elsewhere
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    m_bed = new QComboBox(this);
    m_bed->addItem(station_text::LogAllBeds(), QString());
    for (const QString& b : beds)
        m_bed->addItem(b, b);
    m_from = new QDateTimeEdit(QDateTime::fromMSecsSinceEpoch(nowMs - 24 * kHourMs), this);
    // The range ends an hour ahead, so records made while the window is open still fall inside it
    // when Show runs again.
    m_to = new QDateTimeEdit(QDateTime::fromMSecsSinceEpoch(nowMs + kHourMs), this);
    for (QDateTimeEdit* e : {m_from, m_to}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        e->setCalendarPopup(true);
    }
    auto* show = new QPushButton(station_text::LogShow(), this);
    auto* exportCsv = new QPushButton(station_text::LogExport(), this);
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(station_text::LogBed(), this));
    filter->addWidget(m_bed);
    filter->addWidget(m_from);
    filter->addWidget(new QLabel(station_text::LogFrom(), this));
    filter->addWidget(m_to);
    filter->addWidget(new QLabel(station_text::LogTo(), this));
    filter->addWidget(show);
    filter->addStretch(1);
    filter->addWidget(exportCsv);

    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels(station_text::LogColumns().split(QLatin1Char(',')));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_table, 1);
    resize(1000, 600);

    connect(show, &QPushButton::clicked, this, &LogView::Show);
    connect(exportCsv, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, station_text::LogExport(), QString(), QStringLiteral("CSV (*.csv)"));
        if (path.isEmpty())
            return;
        if (const QString why = Export(path); !why.isEmpty())
            QMessageBox::warning(this, station_text::LogTitle(), station_text::LogExportFailed().arg(path, why));
    });
    // Comes last because Show reads the filter widgets and fills the table made above.
    Show();
}

void LogView::SetFilter(const QString& bed, std::int64_t fromMs, std::int64_t toMs)
{
    // findData gives -1 for a bed not in the list; max turns that into 0, the entry for all beds.
    m_bed->setCurrentIndex(std::max(0, m_bed->findData(bed)));
    m_from->setDateTime(QDateTime::fromMSecsSinceEpoch(fromMs));
    m_to->setDateTime(QDateTime::fromMSecsSinceEpoch(toMs));
    Show();
}

void LogView::Show()
{
    // The row limit applies to the query, so it bounds the exported file as well as the table.
    m_shown = m_history.Records(m_bed->currentData().toString(), m_from->dateTime().toMSecsSinceEpoch(),
                                m_to->dateTime().toMSecsSinceEpoch(), kMostRows);
    // The rows must exist before the loop, since setItem does nothing for a row outside the table.
    m_table->setRowCount(static_cast<int>(m_shown.size()));
    int row = 0;
    for (const StoredRecord& r : m_shown) {
        // The order of the cells has to match the titles in LogColumns, which also head the CSV.
        // Only the table gets the translated kind and detail; the export keeps them as stored.
        const QString cells[] = {QDateTime::fromMSecsSinceEpoch(r.ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 r.bed.isEmpty() ? station_text::LogStation() : r.bed, KindInWords(r.kind),
                                 DetailInWords(r.kind, r.detail)};
        for (int c = 0; c < 4; ++c)
            m_table->setItem(row, c, new QTableWidgetItem(cells[c]));
        ++row;
    }
    m_table->resizeColumnsToContents();
    m_table->scrollToBottom();
}

int LogView::Rows() const { return m_table->rowCount(); }

QString LogView::Export(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(LogCsv(m_shown, station_text::LogColumns()));
    // A failed write also surfaces here, because commit then returns false. The error text goes
    // back to the caller, and an empty string means success.
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace nimbrel::station
