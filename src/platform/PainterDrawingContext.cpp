#include "platform/PainterDrawingContext.h"

#include "platform/SystemFont.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>

namespace nimbrel {

PainterDrawingContext::PainterDrawingContext(QPainter& painter) : m_painter(painter)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setFont(SystemFont()); // the context's default font, whatever the widget's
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
    const QFontMetrics fm(m_painter.font());
    const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
    m_painter.fillRect(box, Qt::white);
    m_painter.setPen(Qt::black);
    m_painter.drawText(x, y + fm.ascent(), text);
}

} // namespace nimbrel
