#pragma once
// One bed's tile, drawn from the station's picture of the bed: large enough
// to read across the room. Its colour and flashing are the signal of its
// highest alarm condition (AlarmPriorities.h); a bed closed, or whose picture
// the station cannot know, is grey and says so. A click opens the bed's trend;
// the pause button on a tile in alarm pauses the station's sound of the bed;
// the context menu also takes the bag's volume and the infusion order.
#include "station/AlarmFlash.h"
#include "station/WardStation.h"

#include <QWidget>

#include <optional>

namespace nimbrel::station {

// The tile's fixed size: eight across and five down fit 1920 × 1080 with the
// banner and the status line.
inline constexpr int kTileWidth = 236;
inline constexpr int kTileHeight = 196;

class BedTile final : public QWidget {
    Q_OBJECT
public:
    BedTile(const Bed& bed, const WardStation& station, const AlarmFlash& flash, QWidget* parent);

    const Bed& Shown() const { return m_bed; }
    // The tile's place among the others: OrderKey of the bed's name.
    const QString& Key() const { return m_key; }
    // Whether the flash's last tick changed the tile's look: the window repaints it.
    bool FlashTurned() const;
    // Where the pause button is drawn, while there is one.
    QRect PauseButton() const;
    // Whether the tile would look different from its last paint: most
    // heartbeats change nothing a nurse can see, and cost no paint.
    bool LooksChanged() const;
    // What the tile says: its lines of figures, and the line of its highest condition.
    QStringList Lines() const;
    QString AlarmLine() const;

signals:
    void pauseAsked(const QString& bed);
    void bagAsked(const QString& bed);
    void orderAsked(const QString& bed);
    void trendAsked(const QString& bed);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Everything the tile draws.
    struct Look {
        QColor back, ink, border;
        QString mode;
        QStringList lines;
        QString alarmLine;
        QString paused;
        QRect pauseButton;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;

    const Bed& m_bed;
    const WardStation& m_station;
    const QString m_key;
    const AlarmFlash& m_flash;
    bool m_reportedRed = false;
    std::optional<Look> m_painted;
};

// "12秒", "3分", "2時間5分".
QString Duration(std::int64_t ms);

} // namespace nimbrel::station
