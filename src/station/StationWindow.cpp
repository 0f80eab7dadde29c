#include "station/StationWindow.h"

#include "res/StationTexts.h"

#include <QLabel>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace nimbrel::station {

bool NameBefore(const QString& a, const QString& b)
{
    // Runs of digits compare by their number, the rest by character.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const QString na = a.mid(i, ei - i), nb = b.mid(j, ej - j);
            const qsizetype za = na.size() - QString(na).remove(QRegularExpression(QStringLiteral("^0+"))).size();
            const qsizetype zb = nb.size() - QString(nb).remove(QRegularExpression(QStringLiteral("^0+"))).size();
            if (na.size() - za != nb.size() - zb)
                return na.size() - za < nb.size() - zb;
            if (const int c = QStringView(na).mid(za).compare(QStringView(nb).mid(zb)); c != 0)
                return c < 0;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b; // "01" and "1": the same number, still two beds
}

// The tiles, laid out row by row in as many columns as the width holds.
class TileGrid final : public QWidget {
public:
    using QWidget::QWidget;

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
            m_order[i]->move(c * kTileWidth, r * kTileHeight);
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

StationWindow::StationWindow(const WardStation& station, QWidget* parent)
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
    m_banner->setStyleSheet(QStringLiteral("background:#ffc107;color:black;font-size:24px;font-weight:bold;"
                                           "padding:8px;"));
    layout->addWidget(m_banner);

    m_scroll = new QScrollArea(central);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new TileGrid(m_scroll);
    m_scroll->setWidget(m_grid);
    layout->addWidget(m_scroll, 1);
    setCentralWidget(central);

    QToolBar* tools = addToolBar(station_text::MenuLog());
    tools->setMovable(false);
    tools->addAction(station_text::MenuLog(), this, &StationWindow::logAsked);

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status);

    connect(&m_flash, &QTimer::timeout, this, [this] {
        m_flashOn = !m_flashOn;
        for (auto& [name, tile] : m_tiles)
            tile->SetFlashOn(m_flashOn);
    });
    m_flash.start(500);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        for (auto& [name, tile] : m_tiles)
            if (tile->Shown().reach != Reach::Heard || tile->Shown().pausedUntilMs != 0)
                tile->update();
    });
    m_clock.start(1000);
    resize(8 * kTileWidth + 24, 5 * kTileHeight + 120);
    Refresh();
}

void StationWindow::ScheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

bool StationWindow::BannerShown() const
{
    return !m_banner->isHidden();
}

void StationWindow::Refresh()
{
    m_refreshQueued = false;
    SyncTiles();
    for (auto& [name, tile] : m_tiles)
        tile->update();
    m_banner->setText(m_station.LinkAlarm() ? station_text::LinkLost() : station_text::NotYetConnected());
    m_banner->setVisible(!m_station.LinkUp());
    const auto shown = std::count_if(m_station.Beds().begin(), m_station.Beds().end(),
                                     [](const auto& b) { return !b.second.retired; });
    m_status->setText(station_text::StatusLine().arg(shown).arg(m_station.Refused()));
}

void StationWindow::SyncTiles()
{
    if (m_layoutShown == m_station.Layout())
        return;
    m_layoutShown = m_station.Layout();
    for (const auto& [name, bed] : m_station.Beds()) {
        if (m_tiles.count(name))
            continue;
        auto* tile = new BedTile(bed, m_station, m_grid);
        connect(tile, &BedTile::pauseAsked, this, &StationWindow::pauseAsked);
        connect(tile, &BedTile::bagAsked, this, &StationWindow::bagAsked);
        connect(tile, &BedTile::trendAsked, this, &StationWindow::trendAsked);
        m_tiles[name] = tile;
    }
    std::vector<BedTile*> order;
    for (auto& [name, tile] : m_tiles) {
        if (tile->Shown().retired)
            tile->hide();
        else
            order.push_back(tile);
    }
    std::sort(order.begin(), order.end(),
              [](BedTile* a, BedTile* b) { return NameBefore(a->Shown().name, b->Shown().name); });
    m_grid->SetOrder(std::move(order));
}

} // namespace nimbrel::station
