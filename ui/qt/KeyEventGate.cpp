#include "ui/qt/KeyEventGate.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace trelvane {

KeyEventGate::KeyEventGate(IsOwn isOwn, std::function<void(bool focused)> focusChanged)
    : m_isOwn(std::move(isOwn)), m_focusChanged(std::move(focusChanged)) {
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

KeyEventGate::~KeyEventGate() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool KeyEventGate::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys made inside the program (QTest, the widgets themselves) name no native key.
    if (key->nativeScanCode() == 0) {
        return false;
    }
    const Decision now{key->nativeScanCode(), type != QEvent::KeyRelease, key->timestamp()};
    const bool same =
        now.code == m_last.code && now.press == m_last.press && now.timestamp == m_last.timestamp;
    if (!same) {
        // One native event reaches the shortcut map (ShortcutOverride), then its window, then
        // the widgets from the focused one up: it is decided where it enters.
        if (type != QEvent::ShortcutOverride && !watched->isWindowType()) {
            return false;
        }
        m_last = now;
        m_last.own = m_isOwn(now.code, now.press);
    }
    if (!m_last.own) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Accepted: no shortcut takes the key; its key press is dropped next.
        event->accept();
    } else if (watched->isWindowType()) {
        ++m_dropped;
    }
    return true;
}

} // namespace trelvane
