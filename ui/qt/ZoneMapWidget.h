#pragma once

#include "ui/ShellCore.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

namespace trelvane::qt {

// The zone map Frame1, painted in one piece from the window's ZoneMapView: black, the
// zone rectangles from 0 at the bottom to 7 on top, the stick marker above them.
class ZoneMapWidget final : public QWidget {
public:
    explicit ZoneMapWidget(QWidget* parent = nullptr);

    // Takes a new picture. With zonesChanged false only the marker moved, and only the
    // pixels it left and the ones it now covers are repainted.
    void showView(const ZoneMapView& view, bool zonesChanged);
    const ZoneMapView& view() const { return m_picture.view(); }
    // The place of a zone rectangle or of the marker in pixels of this widget.
    QRectF zoneRect(int zone) const;
    QRectF markerRect() const;
    // Whether zone `zone` is drawn at all.
    bool zoneDrawn(int zone) const { return m_picture.zoneDrawn(zone); }
    std::uint64_t paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZoneMapPicture m_picture;
    // The picture's captions as Qt text, made when the zones change rather than at each paint.
    std::array<QString, kZoneCount> m_captions;
    QString m_markerCaption;
    std::uint64_t m_paints = 0;
};

} // namespace trelvane::qt
