#pragma once
#include "platform/DrawingContext.h"

class QPainter;

namespace nimbrel {

// Paints on a QPainter with the platform's rules: one-pixel black lines that
// omit their end point, text by its top-left corner in black on opaque white.
class PainterDrawingContext final : public IDrawingContext {
public:
    explicit PainterDrawingContext(QPainter& painter);
    void Line(int x1, int y1, int x2, int y2) override;
    void Text(int x, int y, const QString& text) override;

private:
    QPainter& m_painter;
    int m_textHeight = 0;
};

} // namespace nimbrel
