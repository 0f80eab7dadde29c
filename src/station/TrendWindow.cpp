/*
 * Draws one bed's last hour as a chart built from stored history. Reload reads the trend points
 * and the alarm records up to the given time, lets AlarmPeriods turn the records into spans, and
 * puts a whole new chart in the view instead of editing the old one. The constructor does the
 * first Reload; a later one happens only when a caller asks. Every series shares the time axis, in
 * epoch milliseconds.
 */
#include "station/TrendWindow.h"

#include "res/StationTexts.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <map>

namespace nimbrel::station {

// Walks the records once, so they must come oldest first. A second start while the alarm is on is
// ignored, and spans are cut to the window. With from 1000 and to 5000, a start at 500, an end at
// 2000 and a start at 4500 give (1000, 2000) and (4500, 5000).
std::vector<std::pair<std::int64_t, std::int64_t>> AlarmPeriods(const std::vector<StoredRecord>& records,
                                                                std::int64_t from, std::int64_t to)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    bool on = false;
    std::int64_t start = from; // an alarm ended with no start seen was on before the records begin
    auto close = [&](std::int64_t end) {
        // A span over before the window is dropped; one that only began before it is cut at from.
        if (end >= from)
            out.emplace_back(std::max(start, from), std::min(end, to));
    };
    for (const StoredRecord& r : records) {
        if (r.kind == record::kAlarm && !on) {
            on = true;
            start = r.ms;
        } else if (r.kind == record::kAlarmEnd) {
            close(r.ms);
            on = false;
            // Should another end follow with no start between, its span runs from this end, so the
            // two never overlap.
            start = r.ms;
        }
    }
    if (on)
        close(to);
    return out;
}

// The history is kept by reference and must outlive the window. The window deletes itself when
// closed, so it has to be made with new.
TrendWindow::TrendWindow(const StationHistory& history, QString bed, std::int64_t nowMs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_history(history), m_bed(std::move(bed))
{
    setWindowTitle(station_text::TrendTitle().arg(m_bed));
    setAttribute(Qt::WA_DeleteOnClose);
    m_view = new QChartView(this);
    m_view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(1000, 560);
    Reload(nowMs);
}

// Alarm records are read from an hour before the chart begins: an alarm raised then and still on
// has no end record, and only its start shows it.
void TrendWindow::Reload(std::int64_t nowMs)
{
    const std::int64_t from = nowMs - kTrendSpanMs;
    const std::vector<StoredTrend> trend = m_history.TrendOf(m_bed, from);
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);

    // An area's edges stay its creator's: they go with the chart.
    auto* low = new QLineSeries(chart);
    auto* high = new QLineSeries(chart);
    auto* last = new QLineSeries;
    auto* level = new QLineSeries;
    last->setName(station_text::TrendValue());
    level->setName(station_text::TrendLevel());
    std::map<std::int64_t, std::int64_t> dropsPerMinute;
    bool drip = false;
    for (const StoredTrend& t : trend) {
        low->append(static_cast<double>(t.ts), t.min);
        high->append(static_cast<double>(t.ts), t.max);
        last->append(static_cast<double>(t.ts), t.last);
        level->append(static_cast<double>(t.ts), t.level);
        if (t.drops) {
            drip = true;
            // Rounded down to the whole minute: 125000 falls in the minute at 120000.
            dropsPerMinute[t.ts / 60000 * 60000] += *t.drops;
        }
    }
    m_points = static_cast<int>(trend.size());

    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("HH:mm"));
    time->setTitleText(station_text::TrendTime());
    time->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(nowMs));
    auto* values = new QValueAxis;
    values->setRange(0, 1000);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    // The alarm periods first, so the value is drawn over them.
    const auto periods = AlarmPeriods(m_history.Records(m_bed, from - kHourMs, nowMs), from, nowMs);
    m_alarmPeriods = static_cast<int>(periods.size());
    bool first = true;
    for (const auto& [start, end] : periods) {
        auto* top = new QLineSeries(chart);
        // The top of the value axis, so the shade fills the chart's full height; the two must
        // change together.
        top->append(static_cast<double>(start), 1000);
        top->append(static_cast<double>(end), 1000);
        auto* shade = new QAreaSeries(top);
        shade->setColor(QColor(255, 0, 0, 50));
        shade->setBorderColor(Qt::transparent);
        shade->setName(first ? station_text::TrendAlarm() : QString());
        chart->addSeries(shade);
        shade->attachAxis(time);
        shade->attachAxis(values);
        if (!first)
            chart->legend()->markers(shade).value(0)->setVisible(false);
        first = false;
    }

    auto* band = new QAreaSeries(high, low);
    band->setColor(QColor(30, 100, 200, 60));
    band->setBorderColor(Qt::transparent);
    chart->addSeries(band);
    chart->legend()->markers(band).value(0)->setVisible(false);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(band), static_cast<QAbstractSeries*>(last),
                               static_cast<QAbstractSeries*>(level)}) {
        // The band is in the chart already, since its legend marker exists only once it is added.
        // A series must be added before its axes are attached.
        if (s != band)
            chart->addSeries(s);
        s->attachAxis(time);
        s->attachAxis(values);
    }
    last->setColor(QColor(20, 80, 180));
    level->setPen(QPen(QColor(200, 20, 20), 2, Qt::DashLine));

    if (drip) {
        auto* flow = new QLineSeries;
        flow->setName(station_text::TrendFlow());
        // At least 1, so that a drip with no drops still gets an axis with a height.
        std::int64_t most = 1;
        for (const auto& [minute, drops] : dropsPerMinute) {
            // Two points at the same height draw each minute as a flat step.
            flow->append(static_cast<double>(minute), static_cast<double>(drops));
            flow->append(static_cast<double>(minute + 60000), static_cast<double>(drops));
            most = std::max(most, drops);
        }
        auto* dropsAxis = new QValueAxis;
        dropsAxis->setRange(0, static_cast<double>(most) * 1.2);
        dropsAxis->setTitleText(station_text::TrendFlow());
        chart->addAxis(dropsAxis, Qt::AlignRight);
        chart->addSeries(flow);
        flow->attachAxis(time);
        flow->attachAxis(dropsAxis);
        flow->setPen(QPen(QColor(0, 140, 60), 2));
    }

    // setChart hands the previous chart back to the caller, so it is deleted here, with its series
    // and axes, once the view has let go of it.
    QChart* old = m_view->chart();
    m_view->setChart(chart);
    delete old;
}

} // namespace nimbrel::station
