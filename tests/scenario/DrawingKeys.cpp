// Keys that read what the panel's drawing draws: `text.X.Y` is the text drawn
// with its top-left corner at (X, Y), `lines` every line in drawing order as
// "X1 Y1 X2 Y2, ...". Each read draws the record anew, as the repaint after
// every line of the file does (with the drawing's own effects on the record).
#include "ScenarioRun.h"

#include "platform/DrawingContext.h"

#include <map>
#include <utility>

namespace nimbrel::scenario {

namespace {

struct Drawn final : IDrawingContext {
    QStringList lines;
    std::map<std::pair<int, int>, QString> texts;
    void Line(int x1, int y1, int x2, int y2) override
    {
        lines << QStringLiteral("%1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
    }
    void Text(int x, int y, const QString& text) override { texts[{x, y}] = text; }
};

std::optional<Drawn> Draw(ScenarioRun& run)
{
    CnimbrelView* panel = run.Panel();
    if (!panel)
        return std::nullopt;
    Drawn drawn;
    panel->OnDraw(drawn);
    return drawn;
}

} // namespace

void RegisterDrawingKeys(ScenarioRun& run)
{
    ScenarioRun* const r = &run;
    std::vector<std::pair<int, int>> corners;
    for (int row = 0; row < 8; ++row)
        corners.emplace_back(1, 1 + 20 * row); // labels
    for (int row = 0; row < 7; ++row)
        corners.emplace_back(141, 1 + 20 * row); // values
    corners.emplace_back(1, 161);                // status line 1
    corners.emplace_back(1, 181);                // status line 2
    for (const auto& corner : corners) {
        run.AddKey(QStringLiteral("text.%1.%2").arg(corner.first).arg(corner.second),
                   [r, corner]() -> std::optional<KeyValue> {
                       const auto drawn = Draw(*r);
                       if (!drawn || !drawn->texts.count(corner))
                           return std::nullopt;
                       return KeyValue{drawn->texts.at(corner), true};
                   });
    }
    run.AddKey(QStringLiteral("lines"), [r]() -> std::optional<KeyValue> {
        const auto drawn = Draw(*r);
        if (!drawn)
            return std::nullopt;
        return KeyValue{drawn->lines.join(QStringLiteral(", ")), true};
    });
}

} // namespace nimbrel::scenario
