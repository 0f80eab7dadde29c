#pragma once
// The station's window: a banner across the top while the station's own link
// to the broker is lost, the tiles of the ward's beds in order of their names
// (numbers counted as numbers: 2 before 10), reflowed to the window's width,
// and a status line with the count of beds and of refused messages.
#include "station/BedTile.h"
#include "station/WardStation.h"

#include <QMainWindow>
#include <QTimer>
#include <map>

class QLabel;
class QScrollArea;

namespace nimbrel::station {

class TileGrid;

// The tiles' order: "2" before "10", "A-2" before "A-10".
bool NameBefore(const QString& a, const QString& b);

class StationWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit StationWindow(const WardStation& station, QWidget* parent = nullptr);

    // The station changed: the window follows on its next turn of the event loop.
    void ScheduleRefresh();
    void Refresh();
    const std::map<QString, BedTile*>& Tiles() const { return m_tiles; }
    bool BannerShown() const;

signals:
    void pauseAsked(const QString& bed);
    void bagAsked(const QString& bed);
    void trendAsked(const QString& bed);
    void logAsked();

private:
    void SyncTiles();

    const WardStation& m_station;
    QLabel* m_banner;
    QLabel* m_status;
    QScrollArea* m_scroll;
    TileGrid* m_grid;
    std::map<QString, BedTile*> m_tiles;
    QTimer m_flash;  // the alarm tiles' flashing, twice a second
    QTimer m_clock;  // the countdowns and the "how long ago", once a second
    bool m_flashOn = true;
    bool m_refreshQueued = false;
    int m_layoutShown = -1;
};

} // namespace nimbrel::station
