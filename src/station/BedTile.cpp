/*
 * Draws one bed's tile and turns clicks on it into signals. CurrentLook gathers what is to be
 * drawn from the bed, the station's clock and the flash phase into one comparable value;
 * paintEvent draws that value and keeps it, and LooksChanged compares a fresh one with it to tell
 * whether a repaint is due. The bed, station and flash are held by reference, so they must outlive
 * the tile. Input changes nothing here: the handlers only emit the bed's name with the request.
 */
#include "station/BedTile.h"

#include "res/StationTexts.h"
#include "res/Texts.h"
#include "station/TileOrder.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QPainter>

#include <cstdio>

namespace nimbrel::station {

namespace {

// A bed closed, or whose picture the station cannot know: no alarm, and plainly not a bed heard and well.
const QColor kNeutralGrey(0xb0, 0xb4, 0xb8);

QFont Face(int pixels, bool bold = false)
{
    // Pixels rather than points, so the text keeps its proportion to the fixed tile size whatever
    // the screen's DPI.
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString Figure(double v, int decimals = 0) { return QString::number(v, 'f', decimals); }

// Set NIMBREL_STATION_REPORT=1 and the first red paint of each alarm is told
// on stderr: the load generator and the process tests time the tile by it.
bool Reporting()
{
    // Read once, at the first call; a later change of the environment has no effect.
    static const bool on = qEnvironmentVariableIntValue("NIMBREL_STATION_REPORT") == 1;
    return on;
}

} // namespace

QString Duration(std::int64_t ms)
{
    // A negative span counts as zero, and units are cut, not rounded: 59,999 ms gives 59 seconds,
    // and 7,500,000 ms is 7500 s, shown as 2 hours and 125 % 60 = 5 minutes.
    const std::int64_t s = std::max<std::int64_t>(ms, 0) / 1000;
    if (s < 60)
        return station_text::Seconds().arg(s);
    if (s < 3600)
        return station_text::Minutes().arg(s / 60);
    return station_text::HoursMinutes().arg(s / 3600).arg(s / 60 % 60);
}

BedTile::BedTile(const Bed& bed, const WardStation& station, const AlarmFlash& flash, QWidget* parent)
    : QWidget(parent), m_bed(bed), m_station(station), m_key(OrderKey(bed.name)), m_flash(flash)
{
    setFixedSize(kTileWidth, kTileHeight);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A steady priority is in its first phase at each tick, so its tile is never reported as turned.
bool BedTile::FlashTurned() const { return m_flash.TurnedNow(BedPriority(m_bed)); }

QRect BedTile::PauseButton() const
{
    // The empty rectangle means no button: it is not drawn, and it contains no point, so a click
    // there opens the trend instead.
    if (!m_bed.AnyAlarm() || m_bed.pausedUntilMs != 0)
        return {};
    return QRect(width() - 112, height() - 40, 100, 30);
}

QString BedTile::AlarmLine() const
{
    const std::int64_t now = m_station.Now();
    // The order of these tests picks the one condition named. Reach comes first because the other
    // flags may be out of date for a bed no longer heard. BedPriority ranks differently, with an
    // alarm above a loss, so a lost bed whose alarm flag is still set says it is lost on the
    // colours of high priority.
    if (m_bed.reach == Reach::Will || m_bed.reach == Reach::Silence)
        return station_text::LostAgo().arg(Duration(now - m_bed.lastHeardMs));
    if (m_bed.reach == Reach::Closed)
        return station_text::Closed().arg(Duration(now - m_bed.lastHeardMs));
    if (m_bed.alarm) // what the alarm means for the drip, in its mode; the figures are on the line above
        return m_bed.state && m_bed.state->mode == Mode::Surface ? station_text::SurfacePastLevel()
                                                                 : station_text::DropsStopped();
    if (m_bed.freeFlow) // high like the bed's alarm, and judged by the station: said even while the ward is cut off
        return station_text::FreeFlow();
    if (m_station.WardCutOff())
        return station_text::Unknown(); // its last picture, of a bed the station cannot hear
    if (m_bed.silentBedside)
        return station_text::SilentBedside();
    if (m_bed.rateDeviation)
        return station_text::RateDeviation();
    if (m_bed.volumeReached)
        return station_text::VolumeReached();
    if (m_bed.bagLow)
        return station_text::BagLow();
    return {};
}

QStringList BedTile::Lines() const
{
    if (!m_bed.state)
        return {station_text::NoStateYet()};
    const BedState& s = *m_bed.state;
    QStringList lines;
    switch (s.phase) {
    case Phase::Idle:
        lines << text::Waiting();
        break;
    case Phase::Calibrating:
        lines << station_text::Calibrating();
        break;
    case Phase::Monitoring:
        lines << text::Monitoring();
        break;
    }
    // back() needs the line the switch has just added, so a new phase must get a case of its own
    // that adds one.
    lines.back() +=
        QStringLiteral("  ") + (s.attached ? station_text::BoardConnected() : station_text::BoardDisconnected());
    // This has to stay the second line: paintEvent picks out index 1 for the larger bold face.
    lines << QStringLiteral("%1 / %2 %3")
                 .arg(Figure(s.value), Figure(s.level), s.alarmAbove ? text::Above() : text::Below());
    // An order takes the drip's line: the order beside the station's rate over
    // 60 s, the figure it is judged on; both and the bedside's own figures
    // would not fit the tile's width, nor another line above the alarm line.
    if (const InfusionOrder& order = m_bed.bag.order; s.mode == Mode::Drip && order.Active()) {
        // No value means no rate could be given for the window; the line then shows a dash, which
        // cannot be mistaken for a measured zero.
        const auto measured = m_bed.rate.MlPerHour(m_station.Now(), kShownRateWindowMs, s.dropsPerMl);
        lines << station_text::OrderAndRate().arg(Figure(order.rateMlH),
                                                  measured ? Figure(*measured) : QStringLiteral("—"));
    } else if (s.mode == Mode::Drip)
        lines << station_text::FlowRate().arg(Figure(s.flowMlH)) + QStringLiteral("  ") +
                     station_text::Infused().arg(Figure(m_bed.infusedMl, 1));
    if (m_bed.bag.bagMl > 0) {
        // A bag that has run past its volume shows 0 left, not a negative figure.
        QString bag = station_text::BagLeft().arg(Figure(std::max(m_bed.RemainingMl(), 0.0)));
        if (const auto left = m_bed.MsToEmpty())
            bag += QStringLiteral("  ") + station_text::EmptyIn().arg(Duration(*left));
        lines << bag;
    }
    // Alarms of this run the station never showed live: the log tells when.
    if (m_bed.missedAlarms > 0)
        lines << station_text::MissedAlarms().arg(m_bed.missedAlarms);
    return lines;
}

BedTile::Look BedTile::CurrentLook() const
{
    Look look;
    const Priority priority = BedPriority(m_bed);
    const AlarmSignal& signal = SignalOf(priority);
    // The phase comes from the shared tick count, so tiles of the same priority turn together.
    const bool first = m_flash.FirstPhase(priority);
    look.back = QColor::fromRgb(first ? signal.back : signal.offBack);
    look.ink = QColor::fromRgb(first ? signal.ink : signal.offInk);
    // Grey replaces only the neutral look: a bed with a condition of its own keeps its signal
    // colours even while the ward is cut off.
    const bool grey =
        priority == Priority::None && (m_bed.reach == Reach::Closed || m_station.WardCutOff() || !m_bed.state);
    if (grey)
        look.back = kNeutralGrey;
    look.border = grey ? QColor(Qt::darkGray) : QColor(0x60, 0x60, 0x60);
    if (m_bed.state)
        look.mode = m_bed.state->mode == Mode::Drip ? text::ModeDrip() : text::ModeSurface();
    look.lines = Lines();
    look.alarmLine = AlarmLine();
    // Adding 999 makes Duration's cut round up: 1500 ms left becomes 2499 and reads 2 seconds, and
    // the last millisecond still reads 1 second rather than 0.
    if (m_bed.pausedUntilMs != 0)
        look.paused = station_text::Paused().arg(Duration(m_bed.pausedUntilMs - m_station.Now() + 999));
    look.pauseButton = PauseButton();
    return look;
}

// Before the first paint there is nothing to compare with, so the answer is yes. Times are
// compared as the text shown, so a passing millisecond alone does not count as a change.
bool BedTile::LooksChanged() const { return !m_painted || CurrentLook() != *m_painted; }

void BedTile::paintEvent(QPaintEvent*)
{
    // Taken once, so that the look remembered below is the one drawn, even if the clock moves on
    // during the paint.
    const Look look = CurrentLook();
    QPainter p(this);
    // Fills the margin and the corners outside the rounded card, which would otherwise keep stale
    // pixels.
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect card = rect().adjusted(3, 3, -3, -3);
    p.setPen(QPen(look.border, 2));
    p.setBrush(look.back);
    p.drawRoundedRect(card, 6, 6);

    p.setPen(look.ink);
    const QRect inner = card.adjusted(8, 4, -8, -4);
    p.setFont(Face(30, true));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, m_bed.name);
    if (!look.mode.isEmpty()) {
        p.setFont(Face(20, true));
        p.drawText(inner.adjusted(0, 6, 0, 0), Qt::AlignRight | Qt::AlignTop, look.mode);
    }
    int y = inner.top() + 40;
    for (int i = 0; i < look.lines.size(); ++i) {
        const bool value = i == 1; // the value against the level, the figure that matters most
        p.setFont(Face(value ? 22 : 17, value));
        p.drawText(QRect(inner.left(), y, inner.width(), 26), Qt::AlignLeft | Qt::AlignVCenter, look.lines[i]);
        y += value ? 27 : 22;
    }

    p.setFont(Face(19, true));
    p.drawText(QRect(inner.left(), card.bottom() - 64, inner.width(), 26), Qt::AlignLeft | Qt::AlignVCenter,
               look.alarmLine);
    if (!look.paused.isEmpty())
        p.drawText(QRect(inner.left(), card.bottom() - 36, inner.width(), 30), Qt::AlignRight | Qt::AlignVCenter,
                   look.paused);
    // Shares its place with the pause text above; the two never meet, since PauseButton is empty
    // while a pause is set.
    if (const QRect b = look.pauseButton; !b.isNull()) {
        p.setPen(QPen(look.ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b, 4, 4);
        p.setFont(Face(16, true));
        p.drawText(b, Qt::AlignCenter, station_text::PauseButton());
    }
    m_painted = look;

    // The flag allows one report per alarm and is cleared by the first paint that finds the alarm
    // gone, so the next alarm is reported again.
    if (!m_bed.alarm) {
        m_reportedRed = false;
    } else if (!m_reportedRed && Reporting()) {
        m_reportedRed = true;
        std::fprintf(stderr, "station: tile red %s %lld\n", qPrintable(m_bed.name),
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    }
}

void BedTile::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Tested against the bed's present state, not the last painted look: once the alarm has ended,
    // a click on the same spot opens the trend.
    if (PauseButton().contains(e->position().toPoint()))
        emit pauseAsked(m_bed.name);
    else
        emit trendAsked(m_bed.name);
}

void BedTile::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    QAction* pause = menu.addAction(station_text::MenuPause());
    // Unlike the button, this entry stays enabled during a pause, so a pause can be asked for
    // again before the running one ends.
    pause->setEnabled(m_bed.AnyAlarm());
    QAction* bag = menu.addAction(station_text::MenuBag());
    QAction* order = menu.addAction(station_text::MenuOrder());
    QAction* trend = menu.addAction(station_text::MenuTrend());
    // Blocks until the menu closes and gives null when it is dismissed, which matches none of the
    // actions below, so nothing is emitted.
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == pause)
        emit pauseAsked(m_bed.name);
    else if (chosen == bag)
        emit bagAsked(m_bed.name);
    else if (chosen == order)
        emit orderAsked(m_bed.name);
    else if (chosen == trend)
        emit trendAsked(m_bed.name);
}

} // namespace nimbrel::station
