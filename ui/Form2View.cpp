// What the shells draw: each control's state, the zone map as one picture, the menu's check
// marks, and the change counts that say what to draw again.
#include "ui/Form2.h"

#include <string>
#include <utility>
#include <vector>

namespace trelvane {

// Builds read-only snapshots of the form by laying live state over the fixed layout tables.
// controlState is where the two meet: controls() and statusAreaTop() take their values from it,
// while zoneMapView() reads the zone labels and the tick's marker position directly. revisions()
// adds up counters kept in several objects, so a caller can compare totals instead of whole
// snapshots. Only the two label setters change anything, and they touch the Status area when the
// text differs.
bool Form2::menuChecked(CommandId id) const {
    const OutputKind output = m_shifter.settings().Output;
    switch (id) {
    case CommandId::MenuOutputKeys:
        return output == OutputKind::Keys;
    case CommandId::MenuOutputButtons:
        return output == OutputKind::Buttons;
    case CommandId::MenuOutputBoth:
        return output == OutputKind::Both;
    default:
        return false;
    }
}

float Form2::statusAreaTop(float nonClient) const {
    std::vector<ControlState> topLevel;
    for (const ControlLayout& l : formLayout()) {
        if (!l.parent) {
            topLevel.push_back(controlState(l.id));
        }
    }
    // The height left for content is held at 0: a window of 600 with 40 of nonClient gives 560,
    // one of 30 gives 0. The trelvane:: prefix is needed, because inside the class the bare name
    // finds this one-argument member and hides the free function.
    return trelvane::statusAreaTop(m_windowHeight > nonClient ? m_windowHeight - nonClient : 0,
                                   topLevel);
}

// Works on a copy, so the form's own counts stay as they are and the counters of m_tick, m_shifter
// and m_notices are not added twice on the next call.
ViewRevisions Form2::revisions() const {
    ViewRevisions r = m_revisions;
    r.count[static_cast<std::size_t>(ViewArea::Marker)] += m_tick.markerRevision();
    r.count[static_cast<std::size_t>(ViewArea::Readout)] += m_tick.readoutRevision();
    r.count[static_cast<std::size_t>(ViewArea::Options)] += m_shifter.settingsRevision();
    r.count[static_cast<std::size_t>(ViewArea::Notices)] +=
        m_tick.stickRevision() + m_notices.revision();
    return r;
}

// The comparison keeps a caller that sets the same text again and again from causing redraws.
void Form2::setLabel2(std::string text) {
    if (text != m_label2) {
        m_label2 = std::move(text);
        touch(ViewArea::Status);
    }
}

void Form2::setLabel3(std::string text) {
    if (text != m_label3) {
        m_label3 = std::move(text);
        touch(ViewArea::Status);
    }
}

// Starts from the design values; a case then overwrites only what can change at run time, so a
// control without a case keeps its layout caption and rectangle.
ControlState Form2::controlState(ControlId id) const {
    const ControlLayout& l = layoutOf(id);
    ControlState c;
    c.caption = l.caption;
    c.left = l.left;
    c.top = l.top;
    c.width = l.width;
    c.height = l.height;
    const ShifterSettings& s = m_shifter.settings();
    using C = ControlId;
    switch (id) {
    case C::Labelx:
        c.left = static_cast<float>(m_tick.markerLeft());
        c.top = static_cast<float>(m_tick.markerTop());
        break;
    case C::Label1:
        // Before the first tick there is no readout to show, so the layout caption stays.
        if (m_ticked) {
            c.caption = m_tick.readout();
        }
        break;
    case C::Label2:
        c.caption = m_label2;
        break;
    case C::Label3:
        c.caption = m_label3;
        break;
    case C::Text1:
        c.caption = m_text1;
        break;
    case C::Option1:
        c.selected = s.PressMode == PressMode::PressAndHold;
        break;
    case C::Option2:
        c.selected = s.PressMode == PressMode::PressThenRelease;
        break;
    case C::Check1:
        c.checked = m_editing;
        break;
    case C::Check2:
        c.checked = s.LfsMode;
        break;
    case C::Check3:
        c.checked = s.AutoCentre;
        break;
    case C::Check4:
        c.checked = s.NeutralKey;
        c.enabled = s.NeutralKeyEnabled;
        break;
    case C::Check5:
        c.checked = s.ReverseGear;
        break;
    default:
        // The sign test must come before the cast, as -1 would turn into a huge index. Label_G3
        // and OptionG3 both give 3, so the kind decides which array is read.
        if (const int i = arrayIndexOf(id); i >= 0) {
            const auto zi = static_cast<std::size_t>(i);
            if (l.kind == ControlKind::OptionButton) {
                c.enabled = m_selectorEnabled;
                c.selected = m_selectorSelected[zi];
                // Only the reverse selector can be hidden; for every other index the first test
                // already gives true.
                c.visible = i != kReverseZone || m_reverseSelectorVisible;
            } else {
                const ZoneLabel& z = m_zoneLabels[zi];
                c.left = z.left;
                c.top = z.top;
                c.width = z.width;
                c.height = z.height;
                c.visible = z.visible;
            }
        }
        break;
    }
    return c;
}

ZoneMapView Form2::zoneMapView() const {
    const ControlLayout& frame = layoutOf(ControlId::Frame1);
    const ControlLayout& marker = layoutOf(ControlId::Labelx);
    ZoneMapView v;
    v.width = frame.width;
    v.height = frame.height;
    // A layout entry without a colour falls back to a default Rgb here, whereas controls() passes
    // the optional on unchanged.
    v.background = frame.background.value_or(Rgb{});
    for (int i = 0; i < kZoneCount; ++i) {
        const auto zi = static_cast<std::size_t>(i);
        const ZoneLabel& z = m_zoneLabels[zi];
        ZoneRectView& r = v.zones[zi];
        r.left = z.left;
        r.top = z.top;
        r.width = z.width;
        r.height = z.height;
        r.visible = z.visible;
        const ControlLayout& label = layoutOf(zoneLabelId(i));
        r.background = label.background.value_or(Rgb{});
        r.caption = label.caption;
    }
    v.markerLeft = static_cast<float>(m_tick.markerLeft());
    v.markerTop = static_cast<float>(m_tick.markerTop());
    // One size serves for both directions and comes from the layout width.
    v.markerSize = marker.width;
    v.markerColour = marker.foreground.value_or(Rgb{});
    v.markerCaption = marker.caption;
    return v;
}

std::vector<ControlView> Form2::controls() const {
    std::vector<ControlView> out;
    out.reserve(kControlCount);
    for (const ControlLayout& l : formLayout()) {
        // Values that can change are taken from st, fixed traits such as colours and tab order
        // straight from l.
        const ControlState st = controlState(l.id);
        ControlView c;
        c.name = nameOf(l.id);
        c.kind = l.kind;
        c.parent = l.parent ? std::string(nameOf(*l.parent)) : std::string();
        c.caption = st.caption;
        c.left = st.left;
        c.top = st.top;
        c.width = st.width;
        c.height = st.height;
        c.visible = st.visible;
        c.enabled = st.enabled;
        c.checked = st.checked;
        c.selected = st.selected;
        c.foreground = l.foreground;
        c.background = l.background;
        c.transparent = l.transparent;
        c.centred = l.centred;
        c.bordered = l.bordered;
        c.tabIndex = l.tabIndex;
        out.push_back(std::move(c));
    }
    return out;
}
} // namespace trelvane
