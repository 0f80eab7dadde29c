#pragma once
// The station's window: a banner across the top while the station's own link
// to the broker is lost, the tiles of the ward's beds in order of their names
// (numbers counted as numbers: 2 before 10), reflowed to the window's width,
// and a status line with the count of beds and of refused messages.
//
// A ward of thousands of beds speaks thousands of times a second: the window
// follows at most once a frame, repaints only the tiles of the beds that
// changed, and places a new tile by its name's order key, made once.
#include "station/AlarmFlash.h"
#include "station/BedTile.h"
#include "station/TileOrder.h"
#include "station/WardStation.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

class QLabel;
class QScrollArea;

namespace nimbrel::station {

class TileGrid;

class StationWindow final : public QMainWindow {
    Q_OBJECT
public:
    // flashTimers: the tiles' flashing; Qt's timers when none are given.
    explicit StationWindow(const WardStation& station, std::unique_ptr<IPanelTimers> flashTimers = nullptr,
                           QWidget* parent = nullptr);

    // A bed's picture changed: its tile is repainted at the next frame.
    void BedChanged(const QString& bed);
    // The bed is dropped from the station: its tile goes now, before its picture does.
    void BedForgotten(const QString& bed);
    // The station changed: the window follows at its next frame, which comes
    // at once when the last was a frame's time ago and never sooner.
    void ScheduleRefresh();
    // The window follows now, every tile repainted.
    void Refresh();
    // Shown on the screen it is on, over all that screen leaves free (maximised),
    // or over the whole screen for a kiosk without a window manager: never
    // larger, so that the status line below the tiles is always in sight.
    void ShowFitted(bool fullScreen);
    const std::map<QString, BedTile*>& Tiles() const { return m_tiles; }
    bool BannerShown() const;
    // A fault of the station itself (its history not kept), shown in the
    // banner until it is cleared with an empty text.
    void SetStationFault(const QString& text);
    // Why the link is down, in words, said after the banner's line while it
    // is; empty when the cause is not known.
    void SetLinkWhy(const QString& why);
    QString BannerText() const;

signals:
    void pauseAsked(const QString& bed);
    void bagAsked(const QString& bed);
    void orderAsked(const QString& bed);
    void trendAsked(const QString& bed);
    void logAsked();

private:
    void Frame();
    void SyncTiles();
    void LayOut();
    void ShowStatus();

    const WardStation& m_station;
    QLabel* m_banner;
    QString m_linkWhy;
    QLabel* m_status;
    QScrollArea* m_scroll;
    TileGrid* m_grid;
    std::map<QString, BedTile*> m_tiles;
    QHash<QString, BedTile*> m_byName;      // the same, for the lookup of every message
    std::vector<BedTile*> m_order;          // every tile, in the order of their keys
    std::unordered_set<BedTile*> m_changed; // to repaint at the next frame
    QTimer m_frame;                         // the next frame, while one is due
    QElapsedTimer m_sinceFrame;
    std::unique_ptr<AlarmFlash> m_flash; // the alarm tiles' flashing, by priority
    QTimer m_clock;                      // the countdowns and the "how long ago", once a second
    int m_layoutShown = -1;
    QString m_stationFault;
    QString m_bannerLook;
};

} // namespace nimbrel::station
