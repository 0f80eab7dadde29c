// The cost of one OnDraw through the program's drawing context into an image
// of the panel's size, and of the whole panel's paint (background, OnDraw and
// the two buttons), in a state with every cell and both status lines filled.
#include "AppBench.h"

#include "backends/board/BoardLibrary.h"
#include "monitor/nimbrelView.h"
#include "platform/PainterDrawingContext.h"
#include "support/VirtualTime.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace nimbrel::bench {

namespace {

constexpr int kDraws = 5000;

template <typename Draw>
void Report(const char* what, Draw draw)
{
    for (int i = 0; i < 200; ++i)
        draw(); // the glyph cache warms up
    std::vector<double> us;
    us.reserve(kDraws);
    QElapsedTimer t;
    for (int i = 0; i < kDraws; ++i) {
        t.start();
        draw();
        us.push_back(t.nsecsElapsed() / 1e3);
    }
    std::sort(us.begin(), us.end());
    std::printf("  %-42s median %7.1f us  p99 %7.1f us  max %7.1f us\n", what, us[us.size() / 2],
                us[us.size() * 99 / 100], us.back());
}

} // namespace

void DrawTimeFigures()
{
    phidget::UseBackend(nullptr);
    VirtualClock clock;
    PanelServices services;
    services.makeTimers = clock.Factory();
    CnimbrelView panel(services);
    panel.m_nMode = MODE_DRIP;
    panel.m_nState = STATE_MONITORING;
    panel.m_nCalibMethod = CALIB_MEASURED;
    panel.m_nPort = 7;
    panel.m_nValue = 1000;
    panel.m_nAlarmLevel = 650;
    panel.m_nAlarmDelay = 300;
    panel.m_nFlowRate = 1234;
    panel.m_strStatus2 = QStringLiteral("モニター中");

    std::printf("drawing the panel, %d times each:\n", kDraws);
    QImage image(PANEL_WIDTH, PANEL_HEIGHT, QImage::Format_RGB32);
    Report("OnDraw (lines, labels, values, status)", [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        PainterDrawingContext dc(painter);
        panel.OnDraw(dc);
    });
    Report("whole panel paint (with the buttons)", [&] { panel.render(&image); });
}

} // namespace nimbrel::bench
