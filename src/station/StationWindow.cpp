#include "station/StationWindow.h"

#include "platform/QtPanelTimers.h"
#include "res/StationTexts.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace nimbrel::station {

namespace {

// 30 frames a second: a tile turns red within a frame of its message, and a
// ward speaking thousands of times a second costs at most thirty relayouts.
constexpr qint64 kFrameMs = 33;

} // namespace

// The tiles, laid out row by row in as many columns as the width holds.
class TileGrid final : public QWidget {
public:
    using QWidget::QWidget;

    std::size_t Shown() const { return m_order.size(); }

    // The tiles to show, in order.
    void SetOrder(std::vector<BedTile*> order)
    {
        m_order = std::move(order);
        Relayout(width());
    }

    void Relayout(int width)
    {
        const int columns = std::max(1, width / kTileWidth);
        const int rows = (static_cast<int>(m_order.size()) + columns - 1) / columns;
        for (std::size_t i = 0; i < m_order.size(); ++i) {
            const int c = static_cast<int>(i) % columns, r = static_cast<int>(i) / columns;
            const QPoint place(c * kTileWidth, r * kTileHeight);
            if (m_order[i]->pos() != place)
                m_order[i]->move(place);
            if (m_order[i]->isHidden())
                m_order[i]->show();
        }
        setMinimumHeight(rows * kTileHeight);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        if (e->size().width() != e->oldSize().width())
            Relayout(e->size().width());
    }

private:
    std::vector<BedTile*> m_order;
};

StationWindow::StationWindow(const WardStation& station, std::unique_ptr<IPanelTimers> flashTimers, QWidget* parent)
    : QMainWindow(parent), m_station(station)
{
    setWindowTitle(station_text::WindowTitle().arg(station.Ward()));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_banner = new QLabel(central);
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setWordWrap(true);
    layout->addWidget(m_banner);

    m_scroll = new QScrollArea(central);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new TileGrid(m_scroll);
    // The tiles keep their places when a row is added: only what is new is painted.
    m_grid->setAttribute(Qt::WA_StaticContents);
    m_scroll->setWidget(m_grid);
    layout->addWidget(m_scroll, 1);
    setCentralWidget(central);

    QToolBar* tools = addToolBar(station_text::MenuLog());
    tools->setMovable(false);
    tools->addAction(station_text::MenuLog(), this, &StationWindow::logAsked);

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status);

    if (!flashTimers)
        flashTimers = std::make_unique<QtPanelTimers>();
    m_flash = std::make_unique<AlarmFlash>(std::move(flashTimers), [this] {
        for (auto& [name, tile] : m_tiles)
            if (tile->FlashTurned())
                m_changed.insert(tile);
        if (m_flash->TurnedNow(Priority::Medium))
            ShowStatus();
        ScheduleRefresh();
    });
    connect(&m_clock, &QTimer::timeout, this, [this] {
        for (auto& [name, tile] : m_tiles)
            if (tile->Shown().reach != Reach::Heard || tile->Shown().pausedUntilMs != 0)
                m_changed.insert(tile);
        ScheduleRefresh();
    });
    m_clock.start(1000);
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, &StationWindow::Frame);
    // Until it is shown: the screen's free area, never a size of its own that
    // a smaller screen would cut.
    resize(screen()->availableSize());
    Refresh();
}

void StationWindow::ShowFitted(bool fullScreen)
{
    // Without a window manager nothing maximises it: the free area is set
    // first, and a window manager that does then keeps it within the same.
    setGeometry(screen()->availableGeometry());
    if (fullScreen)
        showFullScreen();
    else
        showMaximized();
}

void StationWindow::BedChanged(const QString& bed)
{
    // A bed without a tile yet gets one at the next frame, painted as it is shown.
    if (BedTile* tile = m_byName.value(bed))
        m_changed.insert(tile);
}

void StationWindow::BedForgotten(const QString& bed)
{
    const auto it = m_tiles.find(bed);
    if (it == m_tiles.end())
        return;
    BedTile* tile = it->second;
    m_tiles.erase(it);
    m_byName.remove(bed);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), tile), m_order.end());
    m_changed.erase(tile);
    LayOut(); // the grid lets go of it too
    delete tile;
    ScheduleRefresh();
}

void StationWindow::ScheduleRefresh()
{
    if (m_frame.isActive())
        return;
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : kFrameMs;
    m_frame.start(static_cast<int>(std::max<qint64>(0, kFrameMs - since)));
}

bool StationWindow::BannerShown() const { return !m_banner->isHidden(); }

void StationWindow::SetStationFault(const QString& text)
{
    m_stationFault = text;
    ShowStatus();
}

void StationWindow::SetLinkWhy(const QString& why)
{
    m_linkWhy = why;
    ShowStatus();
}

QString StationWindow::BannerText() const { return m_banner->text(); }

void StationWindow::Refresh()
{
    for (auto& [name, tile] : m_tiles)
        m_changed.insert(tile);
    Frame();
}

void StationWindow::Frame()
{
    m_frame.stop();
    m_sinceFrame.start();
    SyncTiles();
    // Only the tiles in view are handed to Qt: one scrolled into view is
    // painted then, as it is. Each tile handed over costs Qt a look at all
    // its siblings, thousands in a large ward, even when it is not seen.
    const QRect seen(m_grid->mapFrom(m_scroll->viewport(), QPoint(0, 0)), m_scroll->viewport()->size());
    for (BedTile* tile : m_changed)
        if (tile->geometry().intersects(seen) && tile->LooksChanged())
            tile->update();
    m_changed.clear();
    ShowStatus();
}

void StationWindow::ShowStatus()
{
    QStringList lines;
    if (m_station.WardCutOff())
        lines << station_text::BridgeDown().arg(m_station.Bridges().Down().join(QStringLiteral(", ")));
    else if (!m_station.LinkUp()) {
        const QString line = m_station.LinkAlarm() ? station_text::LinkLost() : station_text::NotYetConnected();
        lines << (m_linkWhy.isEmpty() ? line : station_text::LinkWhy().arg(line, m_linkWhy));
    }
    if (!m_stationFault.isEmpty())
        lines << m_stationFault;
    m_banner->setText(lines.join(QLatin1Char('\n')));
    m_banner->setVisible(!lines.isEmpty());
    // The station's own alarms flash in the banner as a tile of their priority would.
    const Priority priority = StationPriority(m_station.LinkAlarm(), m_station.WardCutOff(), !m_stationFault.isEmpty());
    const AlarmSignal& signal = SignalOf(priority);
    const bool first = m_flash->FirstPhase(priority);
    const QString look = QStringLiteral("background:#%1;color:#%2;font-size:24px;font-weight:bold;padding:8px;")
                             .arg(first ? signal.back : signal.offBack, 6, 16, QLatin1Char('0'))
                             .arg(first ? signal.ink : signal.offInk, 6, 16, QLatin1Char('0'));
    if (look != m_bannerLook)
        m_banner->setStyleSheet(m_bannerLook = look);
    m_status->setText(station_text::StatusLine().arg(m_grid->Shown()).arg(m_station.Refused()));
}

void StationWindow::SyncTiles()
{
    if (m_layoutShown == m_station.Layout())
        return;
    m_layoutShown = m_station.Layout();
    auto before = [](const BedTile* a, const BedTile* b) {
        return KeyBefore(a->Key(), a->Shown().name, b->Key(), b->Shown().name);
    };
    auto tile = m_tiles.begin();
    for (const auto& [name, bed] : m_station.Beds()) {
        // Both maps are in the order of names: a walk side by side finds the new beds.
        while (tile != m_tiles.end() && tile->first < name)
            ++tile;
        if (tile != m_tiles.end() && tile->first == name)
            continue;
        auto* made = new BedTile(bed, m_station, *m_flash, m_grid);
        connect(made, &BedTile::pauseAsked, this, &StationWindow::pauseAsked);
        connect(made, &BedTile::bagAsked, this, &StationWindow::bagAsked);
        connect(made, &BedTile::orderAsked, this, &StationWindow::orderAsked);
        connect(made, &BedTile::trendAsked, this, &StationWindow::trendAsked);
        tile = m_tiles.emplace_hint(tile, name, made);
        m_byName.insert(name, made);
        m_order.insert(std::upper_bound(m_order.begin(), m_order.end(), made, before), made);
    }
    LayOut();
}

void StationWindow::LayOut()
{
    std::vector<BedTile*> shown;
    shown.reserve(m_order.size());
    for (BedTile* t : m_order) {
        if (!t->Shown().retired)
            shown.push_back(t);
        else if (!t->isHidden())
            t->hide();
    }
    m_grid->SetOrder(std::move(shown));
}

} // namespace nimbrel::station
