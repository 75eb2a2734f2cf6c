#include "ui/ShellCore.h"

#include "ui/KeyOutputTexts.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace trelvane {

namespace {

// The controls a window holds directly: the top level's, or a frame's.
std::vector<ControlId> childrenOf(std::optional<ControlId> parent) {
    std::vector<ControlId> out;
    for (const ControlLayout& l : formLayout()) {
        if (l.parent == parent) {
            out.push_back(l.id);
        }
    }
    return out;
}

// Where a control stands in its holder's tab order; a frame stands where its first control
// does, and what takes no focus stands after everything that does.
int tabKeyOf(ControlId id) {
    const ControlLayout& l = layoutOf(id);
    if (l.tabIndex >= 0) {
        return l.tabIndex;
    }
    if (l.kind == ControlKind::Frame) {
        int first = INT_MAX;
        for (ControlId child : childrenOf(id)) {
            if (const int key = layoutOf(child).tabIndex; key >= 0) {
                first = std::min(first, key);
            }
        }
        return first;
    }
    return INT_MAX;
}

bool built(const ControlLayout& l) {
    return l.parent != ControlId::Frame1; // the zone map paints its contents
}

template <class Visit> void forEachCheckable(const std::vector<MenuItem>& items, Visit visit) {
    for (const MenuItem& item : items) {
        if (item.checkable && item.command) {
            visit(*item.command);
        }
        forEachCheckable(item.children, visit);
    }
}

} // namespace

std::vector<ControlId> ShellCore::controlsToBuild() {
    std::vector<ControlId> out;
    for (const ControlLayout& l : formLayout()) {
        if (built(l)) {
            out.push_back(l.id);
        }
    }
    return out;
}

std::vector<ControlId> ShellCore::tabOrder() {
    std::vector<const ControlLayout*> order;
    for (const ControlLayout& l : formLayout()) {
        if (l.tabIndex >= 0 && built(l)) {
            order.push_back(&l);
        }
    }
    std::stable_sort(
        order.begin(), order.end(),
        [](const ControlLayout* a, const ControlLayout* b) { return a->tabIndex < b->tabIndex; });
    std::vector<ControlId> out;
    out.reserve(order.size());
    for (const ControlLayout* l : order) {
        out.push_back(l->id);
    }
    return out;
}

std::vector<ShellCore::StackEntry> ShellCore::stackOf(std::optional<ControlId> holder) {
    std::vector<ControlId> order = childrenOf(holder);
    std::stable_sort(order.begin(), order.end(),
                     [](ControlId a, ControlId b) { return tabKeyOf(a) < tabKeyOf(b); });
    std::vector<StackEntry> out;
    ControlKind previous = ControlKind::Frame;
    for (ControlId id : order) {
        const ControlKind kind = layoutOf(id).kind;
        const bool startsGroup = out.empty() || kind != ControlKind::OptionButton ||
                                 previous != ControlKind::OptionButton;
        out.push_back({id, startsGroup});
        previous = kind;
    }
    return out;
}

std::vector<ControlId> ShellCore::holders() {
    std::vector<ControlId> out;
    for (const ControlLayout& l : formLayout()) {
        if (l.kind == ControlKind::Frame && l.id != ControlId::Frame1 &&
            !childrenOf(l.id).empty()) {
            out.push_back(l.id);
        }
    }
    return out;
}

std::chrono::milliseconds ShellCore::frameIntervalOf(double hertz,
                                                     std::chrono::milliseconds fallback) {
    if (hertz <= 1.0) {
        return fallback;
    }
    return std::chrono::milliseconds(static_cast<int>(std::ceil(1000.0 / hertz)));
}

ShellCore::ShellCore(Form2& form, ShellView& view, ShellCoreOptions options)
    : m_form(form), m_view(view), m_options(std::move(options)) {
    for (const ControlLayout& l : formLayout()) {
        if (built(l) && l.area != ViewArea::Static) {
            m_areaControls[static_cast<std::size_t>(l.area)].push_back(l.id);
        }
    }
    m_form.setFocusNextHandler([this] { focusNext(); });
}

ShellCore::~ShellCore() {
    m_form.setFocusNextHandler({});
}

void ShellCore::start() {
    for (const ControlLayout& l : formLayout()) {
        if (built(l) && l.area == ViewArea::Static) {
            applyControl(l.id);
        }
    }
    syncView();
}

void ShellCore::startTicking() {
    if (m_closed) {
        return;
    }
    m_ticking = true;
    followWake();
}

void ShellCore::stopTicking() {
    m_ticking = false;
    if (m_frameDue) {
        m_frameDue.reset();
        m_view.cancelFrame();
    }
    if (m_watched >= 0) {
        m_watched = -1;
        m_view.watchStick(-1);
    }
}

void ShellCore::tick() {
    if (m_closed) {
        return;
    }
    {
        const ModelCall call(m_modelCalls);
        m_form.timerTick();
    }
    ++m_ticks;
    if (m_options.afterTick) {
        m_options.afterTick();
    }
    const Clock::time_point now = Clock::now();
    if (m_options.keyTargetOutranksUs && now >= m_nextKeyTargetCheck) {
        checkKeyTarget(now);
    }
    followWake();
    scheduleFrame(now);
}

void ShellCore::checkKeyTarget(Clock::time_point now) {
    m_nextKeyTargetCheck = now + kKeyTargetCheckInterval;
    const bool outranksUs = m_options.keyTargetOutranksUs();
    if (outranksUs == m_keyTargetOutranksUs) {
        return;
    }
    m_keyTargetOutranksUs = outranksUs;
    const ModelCall call(m_modelCalls);
    if (outranksUs) {
        m_form.reportKeyOutputTrouble(gameOutranksUsLine(), gameOutranksUsText());
    } else {
        m_form.reportKeyOutputTrouble({}, {});
    }
}

void ShellCore::followWake() {
    if (m_options.wake == nullptr || m_form.isClosed() || !m_ticking) {
        return;
    }
    const int descriptor = m_options.wake->follow(m_form.shifter().settings().DeviceId);
    if (descriptor != m_watched) {
        m_watched = descriptor;
        m_view.watchStick(descriptor);
    }
}

void ShellCore::stickReported() {
    if (m_options.wake == nullptr || m_watched < 0) {
        return;
    }
    if (!m_options.wake->drain()) {
        // The stick went away: its node is no longer watched; the next tick follows the next.
        m_watched = -1;
        m_view.watchStick(-1);
    }
    tick();
}

void ShellCore::tickOnWaitingReport() {
    // A paint holds the loop for a good part of a millisecond, and a toolkit paints before it
    // looks at the descriptors again: a report that came in the meantime is ticked first. The
    // window may still be told of a report ticked that way; the source is asked again then, so
    // that one report is one tick.
    if (m_options.wake != nullptr && m_watched >= 0 && m_options.wake->reportWaiting()) {
        stickReported();
    }
}

void ShellCore::scheduleFrame(Clock::time_point now) {
    if (const auto due = m_sync.frameDue(m_form.revisions(), now)) {
        if (*due <= now) {
            syncView();
        } else {
            m_frameDue = *due;
            m_view.requestFrame(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
        }
    }
}

void ShellCore::syncView() {
    if (m_frameDue) {
        m_frameDue.reset();
        m_view.cancelFrame();
    }
    if (m_closed) {
        return;
    }
    for (ViewArea area : m_sync.take(m_form.revisions(), Clock::now())) {
        applyArea(area);
    }
}

void ShellCore::applyArea(ViewArea area) {
    switch (area) {
    case ViewArea::Marker:
        m_view.showZoneMap(m_form.zoneMapView(), false);
        return;
    case ViewArea::ZoneLabels:
        m_view.showZoneMap(m_form.zoneMapView(), true);
        return;
    case ViewArea::Window:
        m_view.showCaption(m_form.caption());
        m_view.applyWindowSize();
        break;
    case ViewArea::Notices:
        m_view.showStatusLines(m_form.statusLines());
        break;
    case ViewArea::Options:
        applyMenuChecks();
        break;
    default:
        break;
    }
    for (ControlId id : controlsOf(area)) {
        applyControl(id);
    }
}

void ShellCore::redrawAll() {
    if (m_closed) {
        return;
    }
    for (const ControlLayout& l : formLayout()) {
        if (built(l)) {
            applyControl(l.id);
        }
    }
    m_view.showZoneMap(m_form.zoneMapView(), true);
    m_view.applyWindowSize();
}

void ShellCore::applyControl(ControlId id) {
    m_view.applyControl(id, m_form.controlState(id));
}

void ShellCore::applyMenuChecks() {
    forEachCheckable(Form2::menuBar(),
                     [this](CommandId id) { m_view.showMenuCheck(id, m_form.menuChecked(id)); });
}

void ShellCore::click(ControlId id) {
    if (m_closed) {
        return;
    }
    {
        const ModelCall call(m_modelCalls);
        m_form.click(id);
    }
    // The toolkit may have turned the button over itself: the model's state is what counts.
    applyControl(id);
    afterUserEvent();
}

void ShellCore::edit(const std::string& text) {
    if (m_closed) {
        return;
    }
    {
        const ModelCall call(m_modelCalls);
        m_form.setText1(text);
    }
    applyControl(ControlId::Text1);
    afterUserEvent();
}

void ShellCore::menu(CommandId id) {
    if (m_closed) {
        return;
    }
    {
        const ModelCall call(m_modelCalls);
        m_form.menu(id);
    }
    // A toolkit may have turned the mark over itself: the model says where it is.
    applyMenuChecks();
    afterUserEvent();
}

void ShellCore::statusLineClicked(std::size_t index) {
    if (m_closed) {
        return;
    }
    const std::vector<StatusLine> lines = m_form.statusLines();
    if (index >= lines.size() || lines[index].details.empty()) {
        return;
    }
    {
        const ModelCall call(m_modelCalls);
        m_form.showStatusDetails(index);
    }
    afterUserEvent();
}

void ShellCore::afterUserEvent() {
    followWake(); // the device id may have changed
    syncView();
}

void ShellCore::focusNext() {
    // Before the window is shown nothing has the focus yet: the control after the device-id
    // field takes it when the window appears.
    if (!m_view.isShown()) {
        m_focusNextOnShow = true;
        return;
    }
    m_view.moveFocusAfter(std::nullopt);
}

bool ShellCore::shown() {
    if (!m_focusNextOnShow) {
        return false;
    }
    m_focusNextOnShow = false;
    m_view.moveFocusAfter(ControlId::Text1);
    return true;
}

void ShellCore::close() {
    if (m_closed) {
        return;
    }
    stopTicking();
    m_closed = true;
    if (!m_form.isClosed()) {
        m_form.close(); // releases the keys the shifter holds down
    }
}

void ShellCore::setBackendStatus(const std::string& line, const std::string& details) {
    m_form.setBackendNotice(line, details);
    syncView();
}

bool ZoneMapPicture::take(const ZoneMapView& view, bool zonesChanged) {
    m_view = view;
    if (zonesChanged) {
        for (std::size_t i = 0; i < m_captions.size(); ++i) {
            m_captions[i].assign(view.zones[i].caption);
        }
        m_markerCaption.assign(view.markerCaption);
    }
    // The captions drawn are the copies, taken with the zones: the model's views do not last.
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_view.zones[i].caption = m_captions[i];
    }
    m_view.markerCaption = m_markerCaption;
    return zonesChanged;
}

bool ZoneMapPicture::zoneDrawn(int zone) const {
    const ZoneRectView& z = m_view.zones[static_cast<std::size_t>(zone)];
    return z.visible && z.width > 0 && z.height > 0;
}

} // namespace trelvane
