#include "ui/qt/ZoneMapWidget.h"

#include "ui/ShellText.h"

#include <QPaintEvent>
#include <QPainter>

namespace trelvane::qt {

namespace {

QColor toColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// Twips to pixels, the fractions kept: the painter places the rectangles as a label would.
QRectF pixels(float left, float top, float width, float height) {
    return QRectF(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                  twipsToPixels(height));
}

// The pixels a painted rectangle touches, with a pixel to spare for rounding.
QRect touched(const QRectF& r) {
    return r.toAlignedRect().adjusted(-1, -1, 1, 1);
}

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

ZoneMapWidget::ZoneMapWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ZoneMapWidget::showView(const ZoneMapView& view, bool zonesChanged) {
    const QRectF oldMarker = markerRect();
    if (m_picture.take(view, zonesChanged)) {
        for (std::size_t i = 0; i < m_captions.size(); ++i) {
            m_captions[i] = fromView(this->view().zones[i].caption);
        }
        m_markerCaption = fromView(this->view().markerCaption);
        update();
        return;
    }
    update(touched(oldMarker).united(touched(markerRect())));
}

QRectF ZoneMapWidget::zoneRect(int zone) const {
    const ZoneRectView& z = view().zones[static_cast<std::size_t>(zone)];
    return pixels(z.left, z.top, z.width, z.height);
}

QRectF ZoneMapWidget::markerRect() const {
    const ZoneMapView& v = view();
    return pixels(v.markerLeft, v.markerTop, v.markerSize, v.markerSize);
}

void ZoneMapWidget::paintEvent(QPaintEvent* event) {
    ++m_paints;
    const ZoneMapView& v = view();
    QPainter p(this);
    p.setClipRect(event->rect());
    p.fillRect(rect(), toColor(v.background));
    const QColor windowText = palette().color(QPalette::WindowText);
    // Zone 0 at the bottom of the stack, 7 on top; captions centred at the top of the zone,
    // clipped to it, as a label draws them.
    const QRectF dirty = event->rect();
    for (int i = 0; i < kZoneCount; ++i) {
        if (!zoneDrawn(i)) {
            continue;
        }
        const QRectF r = zoneRect(i);
        if (!r.intersects(dirty)) {
            continue; // most repaints are the marker's few pixels: no text to lay out
        }
        const ZoneRectView& z = v.zones[static_cast<std::size_t>(i)];
        p.fillRect(r, toColor(z.background));
        p.setPen(windowText);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, m_captions[static_cast<std::size_t>(i)]);
    }
    if (!markerRect().intersects(dirty)) {
        return;
    }
    p.setPen(toColor(v.markerColour));
    p.drawText(markerRect(), Qt::AlignHCenter | Qt::AlignTop, m_markerCaption);
}

} // namespace trelvane::qt
