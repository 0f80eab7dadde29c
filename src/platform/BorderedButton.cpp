/*
 * Draws the style's face first, a pixel in from each edge, then the outline in the ring left free.
 */
#include "platform/BorderedButton.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace nimbrel {

BorderedButton::BorderedButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void BorderedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton face;
    initStyleOption(&face);
    face.rect = rect().adjusted(1, 1, -1, -1); // the border is outside the face
    style()->drawControl(QStyle::CE_PushButton, &face, &painter, this);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline spans width + 1 columns, so a 75-wide button passes 74 to stay inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace nimbrel
