// Drawing the program's icon at the sizes window managers ask for.
#include "app/resources/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace orvex {

namespace {

// The picture on a 64 × 64 grid; data/icons/org.orvex.Orvex.svg is the same picture.
void Paint(QPainter& p, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // The module's front panel.
    p.setPen(QPen(QColor(20, 20, 24), 2));
    p.setBrush(QColor(52, 56, 66));
    p.drawRoundedRect(QRectF(3, 16, 58, 32), 4, 4);
    // The display.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 220, 140));
    p.drawRoundedRect(QRectF(9, 22, 24, 10), 2, 2);
    // Two knobs and a red activity lamp.
    p.setBrush(QColor(210, 210, 215));
    p.drawEllipse(QPointF(42, 32), 6, 6);
    p.drawEllipse(QPointF(54, 32), 4, 4);
    p.setBrush(QColor(255, 40, 40));
    p.drawRect(QRectF(9, 38, 6, 4));
    p.setBrush(QColor(0, 200, 0));
    p.drawRect(QRectF(18, 38, 6, 4));
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        Paint(p, size);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Paint(p, size);
    return image;
}

} // namespace orvex
