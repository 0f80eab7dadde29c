#pragma once
// What the panel's drawing needs of a device context, with the platform's
// rules: a line omits its end point; text is placed by its top-left corner,
// black on an opaque white background.
#include <QString>

namespace nimbrel {

class IDrawingContext {
public:
    virtual ~IDrawingContext() = default;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    virtual void Text(int x, int y, const QString& text) = 0;
};

} // namespace nimbrel
