#pragma once
#include "platform/DrawingContext.h"

#include <QStringList>

namespace nimbrel {

// Records each call as "line X1 Y1 X2 Y2" or "text X Y \"TEXT\"".
class RecordingDrawingContext final : public IDrawingContext {
public:
    void Line(int x1, int y1, int x2, int y2) override
    {
        calls << QStringLiteral("line %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
    }
    void Text(int x, int y, const QString& text) override
    {
        QString quoted = text;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        calls << QStringLiteral("text %1 %2 \"%3\"").arg(x).arg(y).arg(quoted);
    }
    QStringList calls;
};

} // namespace nimbrel
