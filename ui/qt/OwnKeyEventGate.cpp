#include "ui/qt/OwnKeyEventGate.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>

namespace trelvane::qt {

namespace {

// Presses whose key press may still come; far more than the toolkit ever holds back.
constexpr std::size_t kPressesKept = 64;

bool isSameEvent(const OwnKeyEventGate::NativeKey& a, const OwnKeyEventGate::NativeKey& b) {
    return a.code == b.code && a.press == b.press && a.timestamp == b.timestamp;
}

} // namespace

OwnKeyEventGate::OwnKeyEventGate(IsOwn isOwn, std::function<void(bool focused)> focusChanged,
                                 std::function<void()> modalChanged)
    : m_isOwn(std::move(isOwn)), m_focusChanged(std::move(focusChanged)),
      m_modalChanged(std::move(modalChanged)) {
    QCoreApplication::instance()->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (m_focusChanged) {
                    m_focusChanged(state == Qt::ApplicationActive);
                }
            });
    if (m_focusChanged) {
        m_focusChanged(QGuiApplication::applicationState() == Qt::ApplicationActive);
    }
}

OwnKeyEventGate::~OwnKeyEventGate() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool OwnKeyEventGate::decide(const NativeKey& key) {
    return m_isOwn && m_isOwn(key);
}

bool OwnKeyEventGate::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool window = watched->isWindowType();
    if (type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked) {
        if (window && m_modalChanged) {
            m_modalChanged();
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys made inside the program (QTest, the widgets themselves) name no native key.
    if (key->nativeScanCode() == 0) {
        return false;
    }
    const NativeKey now{key->nativeScanCode(), type != QEvent::KeyRelease, key->isAutoRepeat(),
                        key->timestamp()};
    // One native event enters at its window, the shortcut check of a press first and its key
    // press later, with other events' checks in between when several come at once; from the
    // window it passes on to the widgets. It is decided once, where it first enters.
    bool own = false;
    if (!window) {
        if (!isSameEvent(now, m_last.key)) {
            return false;
        }
        own = m_last.own;
    } else if (type == QEvent::ShortcutOverride) {
        own = decide(now);
        m_pressesDecided.push_back({now, own});
        if (m_pressesDecided.size() > kPressesKept) {
            m_pressesDecided.pop_front();
        }
    } else if (type == QEvent::KeyPress) {
        const auto found = std::find_if(m_pressesDecided.begin(), m_pressesDecided.end(),
                                        [&](const Decision& d) { return isSameEvent(d.key, now); });
        if (found != m_pressesDecided.end()) {
            own = found->own;
            // The presses checked before it whose key press did not come, a shortcut having
            // taken it, never will.
            m_pressesDecided.erase(m_pressesDecided.begin(), found + 1);
        } else {
            own = decide(now);
        }
    } else {
        own = decide(now);
    }
    m_last = {now, own};
    if (!own) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Accepted: no shortcut takes the key; its key press is dropped next.
        event->accept();
    } else if (window) {
        ++m_dropped;
    }
    return true;
}

} // namespace trelvane::qt
