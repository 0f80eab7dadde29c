#include "res/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace nimbrel {

QImage AppIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    // The chamber: a rounded glass with the fluid level low in it.
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(235, 245, 255));
    p.drawRoundedRect(QRectF(7, 2, 18, 28), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 140, 220));
    p.drawRoundedRect(QRectF(8, 22, 16, 7), 3, 3);

    // The drop, on its way down.
    QPainterPath drop;
    drop.moveTo(16, 6);
    drop.cubicTo(19, 11, 21, 13, 21, 15.5);
    drop.arcTo(QRectF(11, 10.5, 10, 10), 0, -180);
    drop.cubicTo(11, 13, 13, 11, 16, 6);
    p.drawPath(drop);
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

} // namespace nimbrel
