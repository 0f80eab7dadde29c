#include "platform/PainterDrawingContext.h"

#include "platform/SystemFont.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStaticText>

#include <cstdlib>

namespace nimbrel {

namespace {

// Laying a text out (shaping it, measuring it) costs more than drawing it,
// and the panel draws the same few dozen texts at every paint: each text is
// laid out once, in the one font of the context, and kept. Only the panel's
// thread paints.
struct LaidOutText {
    QStaticText text;
    int width = 0;
};

const LaidOutText& LaidOut(const QString& text, const QFont& font)
{
    static QHash<QString, LaidOutText> cache;
    constexpr qsizetype kMostKept = 1024; // values change: the cache starts over rather than grow
    auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() >= kMostKept)
        cache.clear();
    LaidOutText laidOut;
    laidOut.text.setText(text);
    laidOut.text.setTextFormat(Qt::PlainText);
    laidOut.text.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.text.prepare(QTransform(), font);
    laidOut.width = QFontMetrics(font).horizontalAdvance(text);
    return *cache.insert(text, laidOut);
}

} // namespace

PainterDrawingContext::PainterDrawingContext(QPainter& painter) : m_painter(painter)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setFont(SystemFont()); // the context's default font, whatever the widget's
    m_textHeight = QFontMetrics(m_painter.font()).height();
}

void PainterDrawingContext::Line(int x1, int y1, int x2, int y2)
{
    // The platform draws from the first point towards the second and leaves the
    // second out. Only the panel's horizontal and vertical rules are drawn here;
    // a general line is shortened by one pixel along its major axis.
    const int dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0)
        return;
    int ex = x2, ey = y2;
    if (std::abs(dx) >= std::abs(dy))
        ex -= dx > 0 ? 1 : -1;
    else
        ey -= dy > 0 ? 1 : -1;
    m_painter.setPen(QPen(Qt::black, 0)); // cosmetic pen: exactly one pixel wide
    if (x1 == ex && y1 == ey)
        m_painter.drawPoint(x1, y1);
    else
        m_painter.drawLine(x1, y1, ex, ey);
}

void PainterDrawingContext::Text(int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    const LaidOutText& laidOut = LaidOut(text, m_painter.font());
    m_painter.fillRect(QRect(x, y, laidOut.width, m_textHeight), Qt::white); // opaque: covers what lies below
    m_painter.setPen(Qt::black);
    m_painter.drawStaticText(x, y, laidOut.text); // placed by its top-left corner
}

} // namespace nimbrel
