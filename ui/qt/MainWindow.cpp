#include "ui/qt/MainWindow.h"

#include "ui/ShellText.h"
#include "ui/qt/ZoneMapWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <poll.h>

namespace trelvane::qt {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString shown(std::string_view caption) {
    return QString::fromStdString(displayText(caption));
}

QColor toColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// Twips to whole pixels, rounding the edges so that neighbours stay neighbours.
QRect pixelRect(float left, float top, float width, float height) {
    const auto edge = [](double twips) {
        return static_cast<int>(std::lround(twipsToPixels(twips)));
    };
    const int l = edge(left);
    const int t = edge(top);
    return QRect(l, t, std::max(0, edge(double{left} + width) - l),
                 std::max(0, edge(double{top} + height) - t));
}

} // namespace

MainWindow::MainWindow(Form2& form, ShellOptions options, QWidget* parent)
    : QMainWindow(parent), m_form(form), m_options(std::move(options)),
      m_timer([this] { tick(); }, m_options.ticks), m_gone(*this, [this] { windowDestroyed(); }) {
    // The controls' places and sizes were designed for an 8-point font.
    QFont designFont = font();
    designFont.setPointSizeF(8.0);
    setFont(designFont);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    buildControls();
    for (const MenuItem& top : Form2::menuBar()) {
        buildMenu(menuBar()->addMenu(QString::fromStdString(toolkitMenuCaption(top.caption))), top);
    }
    buildTabOrder();
    m_form.setFocusNextHandler([this] { focusNext(); });
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { syncView(); });
    syncView();
    applyWindowSize();
}

MainWindow::~MainWindow() {
    m_form.setFocusNextHandler({});
}

void MainWindow::windowDestroyed() {
    stopTicking();
    m_form.close();
    QCoreApplication::exit(0);
}

void MainWindow::focusNext() {
    // Before the window is shown nothing has the focus yet: the control after the device-id
    // field takes it when the window appears.
    if (!isVisible()) {
        m_focusNextOnShow = true;
        return;
    }
    focusNextChild();
}

void MainWindow::buildControls() {
    for (const ControlLayout& l : formLayout()) {
        if (l.parent == ControlId::Frame1) {
            continue; // drawn by the zone map
        }
        QWidget* parent = l.parent ? m_widgets[indexOf(*l.parent)] : m_client;
        QWidget* w = nullptr;
        switch (l.kind) {
        case ControlKind::Frame:
            if (l.id == ControlId::Frame1) {
                m_map = new ZoneMapWidget(parent);
                w = m_map;
            } else {
                auto* box = new QGroupBox(parent);
                box->setFlat(!l.bordered);
                w = box;
            }
            break;
        case ControlKind::Label: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment((l.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            w = label;
            break;
        }
        case ControlKind::TextBox: {
            auto* edit = new QLineEdit(parent);
            // Only the user's edits reach the model; its rewrites come back through the view.
            connect(edit, &QLineEdit::textEdited, this,
                    [this](const QString& text) { userEdited(text); });
            w = edit;
            break;
        }
        case ControlKind::CheckBox:
            w = new QCheckBox(parent);
            break;
        case ControlKind::ToggleButton: {
            auto* button = new QPushButton(parent);
            button->setCheckable(true);
            w = button;
            break;
        }
        case ControlKind::OptionButton: {
            auto* button = new QRadioButton(parent);
            // The model decides which option is selected.
            button->setAutoExclusive(false);
            w = button;
            break;
        }
        case ControlKind::PushButton:
            w = new QPushButton(parent);
            break;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            connect(button, &QAbstractButton::clicked, this,
                    [this, id = l.id] { userClicked(id); });
        }
        w->setObjectName(fromView(nameOf(l.id)));
        if (l.foreground || l.background) {
            QPalette p = w->palette();
            if (l.foreground) {
                for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
                    p.setColor(role, toColor(*l.foreground));
                }
            }
            if (l.background && !l.transparent) {
                p.setColor(QPalette::Window, toColor(*l.background));
                w->setAutoFillBackground(true);
            }
            w->setPalette(p);
        }
        m_widgets[indexOf(l.id)] = w;
        if (l.area == ViewArea::Static) {
            applyControl(l.id);
        } else {
            m_areaControls[static_cast<std::size_t>(l.area)].push_back(l.id);
        }
    }
}

void MainWindow::buildMenu(QMenu* menu, const MenuItem& item) {
    menu->setObjectName(QString::fromStdString(item.name));
    for (const MenuItem& child : item.children) {
        if (child.isSeparator()) {
            menu->addSeparator()->setObjectName(QString::fromStdString(child.name));
        } else if (!child.children.empty()) {
            buildMenu(menu->addMenu(QString::fromStdString(toolkitMenuCaption(child.caption))),
                      child);
        } else {
            QAction* action =
                menu->addAction(QString::fromStdString(toolkitMenuCaption(child.caption)));
            action->setObjectName(QString::fromStdString(child.name));
            action->setCheckable(child.checkable);
            if (child.command) {
                const CommandId id = *child.command;
                m_actions[indexOf(id)] = action;
                connect(action, &QAction::triggered, this, [this, id] {
                    m_form.menu(id);
                    // Qt turned the mark over itself: the model says where it is.
                    applyMenuChecks();
                    afterUserEvent();
                });
            }
        }
    }
}

void MainWindow::buildTabOrder() {
    std::vector<const ControlLayout*> order;
    for (const ControlLayout& l : formLayout()) {
        if (l.tabIndex >= 0 && m_widgets[indexOf(l.id)] != nullptr) {
            order.push_back(&l);
        }
    }
    std::sort(order.begin(), order.end(), [](const ControlLayout* a, const ControlLayout* b) {
        return a->tabIndex < b->tabIndex;
    });
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(m_widgets[indexOf(order[i - 1]->id)], m_widgets[indexOf(order[i]->id)]);
    }
}

bool MainWindow::startTicking(std::chrono::microseconds period) {
    return m_timer.start(period);
}

void MainWindow::stopTicking() {
    m_timer.stop();
    m_frameTimer.stop();
    m_wakeNotifier.reset();
}

void MainWindow::tick() {
    m_form.timerTick();
    ++m_ticks;
    if (m_options.afterTick) {
        m_options.afterTick();
    }
    followWake();
    scheduleFrame();
}

void MainWindow::followWake() {
    if (m_options.wake == nullptr || m_form.isClosed() || !m_timer.isActive()) {
        return;
    }
    const int fd = m_options.wake->follow(m_form.shifter().settings().DeviceId);
    if (fd == (m_wakeNotifier != nullptr ? m_wakeNotifier->socket() : -1)) {
        return;
    }
    m_wakeNotifier.reset();
    if (fd >= 0) {
        m_wakeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this,
                [this] { tickOnWaitingReport(); });
    }
}

void MainWindow::onWake() {
    if (!m_options.wake->drain()) {
        // The stick went away: its node is no longer watched; the next tick follows the next.
        m_wakeNotifier.reset();
    }
    tick();
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        tickOnWaitingReport();
    }
    return QMainWindow::event(event);
}

void MainWindow::tickOnWaitingReport() {
    // Asked when the node's notifier fires, and before every paint: a paint holds the loop
    // for a good part of a millisecond, and the toolkit paints before it looks at the
    // descriptors again, so a report that came in the meantime is ticked first and its key
    // does not wait for the paint. The notifier may still fire for a report ticked that way:
    // the node is asked again, so that one report is one tick.
    if (m_wakeNotifier == nullptr) {
        return;
    }
    pollfd node{static_cast<int>(m_wakeNotifier->socket()), POLLIN, 0};
    if (::poll(&node, 1, 0) == 1) {
        onWake();
    }
}

void MainWindow::scheduleFrame() {
    const auto now = ViewSync::Clock::now();
    if (const auto due = m_sync.frameDue(m_form.revisions(), now)) {
        if (*due <= now) {
            syncView();
        } else {
            m_frameTimer.start(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
        }
    }
}

void MainWindow::syncView() {
    m_frameTimer.stop();
    for (ViewArea area : m_sync.take(m_form.revisions(), ViewSync::Clock::now())) {
        applyArea(area);
    }
}

void MainWindow::applyArea(ViewArea area) {
    switch (area) {
    case ViewArea::Marker:
        m_map->showView(m_form.zoneMapView(), false);
        return;
    case ViewArea::ZoneLabels:
        m_map->showView(m_form.zoneMapView(), true);
        return;
    case ViewArea::Window:
        setWindowTitle(QString::fromStdString(m_form.caption()));
        applyWindowSize();
        break;
    case ViewArea::Notices:
        showNotices();
        return;
    case ViewArea::Options:
        applyMenuChecks();
        break;
    default:
        break;
    }
    for (ControlId id : m_areaControls[static_cast<std::size_t>(area)]) {
        applyControl(id);
    }
}

void MainWindow::applyMenuChecks() {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        QAction* action = m_actions[i];
        if (action != nullptr && action->isCheckable()) {
            action->setChecked(m_form.menuChecked(static_cast<CommandId>(i)));
        }
    }
}

void MainWindow::applyControl(ControlId id) {
    QWidget* w = m_widgets[indexOf(id)];
    if (w == nullptr) {
        return;
    }
    const ControlLayout& l = layoutOf(id);
    const ControlState s = m_form.controlState(id);
    const QRect place = pixelRect(s.left, s.top, s.width, s.height);
    if (w->geometry() != place) {
        w->setGeometry(place);
    }
    switch (l.kind) {
    case ControlKind::Frame:
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            box->setTitle(shown(s.caption));
        }
        break;
    case ControlKind::Label:
        static_cast<QLabel*>(w)->setText(shown(s.caption));
        break;
    case ControlKind::TextBox: {
        auto* edit = static_cast<QLineEdit*>(w);
        const QString text = fromView(s.caption);
        if (edit->text() != text) {
            edit->setText(text); // emits no textEdited: no second change
        }
        break;
    }
    case ControlKind::CheckBox:
    case ControlKind::ToggleButton:
    case ControlKind::OptionButton:
    case ControlKind::PushButton: {
        auto* button = static_cast<QAbstractButton*>(w);
        button->setText(shown(s.caption));
        if (l.kind == ControlKind::OptionButton) {
            button->setChecked(s.selected);
        } else if (l.kind != ControlKind::PushButton) {
            button->setChecked(s.checked);
        }
        break;
    }
    }
    w->setEnabled(s.enabled);
    w->setVisible(s.visible);
}

void MainWindow::userClicked(ControlId id) {
    m_form.click(id);
    // The toolkit toggled the button itself; the model's state is what counts.
    applyControl(id);
    afterUserEvent();
}

void MainWindow::userEdited(const QString& text) {
    m_form.setText1(text.toStdString());
    applyControl(ControlId::Text1);
    afterUserEvent();
}

void MainWindow::afterUserEvent() {
    followWake(); // the device id may have changed
    syncView();
}

void MainWindow::applyWindowSize() {
    // Outer size: the frame the window system adds is taken off; the menu bar lies inside.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const int frameWidth = std::max(0, outer.width() - inner.width());
    const int frameHeight = std::max(0, outer.height() - inner.height());
    const int width = static_cast<int>(std::lround(twipsToPixels(Form2::kWindowWidth)));
    const int menu = menuBar()->sizeHint().height();
    int height = 0;
    if (m_statusShown) {
        // The status lines go below the controls the window shows, and the window grows to
        // hold them; the design's client area ends where they begin.
        const double top =
            m_form.statusAreaTop(static_cast<float>(pixelsToTwips(frameHeight + menu)));
        height = menu + static_cast<int>(std::lround(twipsToPixels(top))) +
                 statusBar()->sizeHint().height();
    } else {
        const double client =
            clientHeightFor(twipsToPixels(m_form.windowHeight()), frameHeight + menu);
        height = static_cast<int>(std::lround(client)) + menu;
    }
    m_appliedFrame = QMargins(frameWidth, frameHeight, 0, 0);
    const QSize size(std::max(1, width - frameWidth), std::max(1, height));
    if (this->size() != size) {
        resize(size);
    }
}

void MainWindow::setBackendStatus(const std::string& line, const std::string& details) {
    m_form.setBackendNotice(line, details);
    syncView();
}

void MainWindow::showNotices() {
    const std::vector<StatusLine> lines = m_form.statusLines();
    const bool shown = !lines.empty();
    if (shown && m_statusLines == nullptr) {
        m_statusLines = new QWidget(statusBar());
        m_statusLines->setObjectName(QStringLiteral("statusLines"));
        auto* column = new QVBoxLayout(m_statusLines);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        statusBar()->setSizeGripEnabled(false);
        statusBar()->addWidget(m_statusLines, 1);
    }
    while (m_statusLabels.size() < lines.size()) {
        auto* label = new QLabel(m_statusLines);
        label->setObjectName(QStringLiteral("statusLine%1").arg(m_statusLabels.size()));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        label->installEventFilter(this);
        m_statusLines->layout()->addWidget(label);
        m_statusLabels.push_back(label);
    }
    for (std::size_t i = 0; i < m_statusLabels.size(); ++i) {
        QLabel* label = m_statusLabels[i];
        if (i >= lines.size()) {
            label->hide();
            continue;
        }
        label->setText(QString::fromStdString(lines[i].text));
        // A line with more to say opens its details when clicked.
        const bool more = !lines[i].details.empty();
        label->setCursor(more ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QFont f = font();
        f.setUnderline(more);
        label->setFont(f);
        label->show();
    }
    if (shown != m_statusShown) {
        m_statusShown = shown;
        if (QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            bar->setVisible(shown);
        }
    }
    // The window's height holds every line.
    applyWindowSize();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto at = std::find(m_statusLabels.begin(), m_statusLabels.end(), watched);
        if (at != m_statusLabels.end()) {
            m_form.showStatusDetails(static_cast<std::size_t>(at - m_statusLabels.begin()));
            afterUserEvent();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_focusNextOnShow) {
        m_focusNextOnShow = false;
        QWidget* field = m_widgets[indexOf(ControlId::Text1)];
        QWidget* next = field->nextInFocusChain();
        while (next != field && ((next->focusPolicy() & Qt::TabFocus) == 0 || !next->isEnabled() ||
                                 !next->isVisibleTo(this))) {
            next = next->nextInFocusChain();
        }
        next->setFocus(Qt::TabFocusReason);
    }
    if (const QScreen* s = screen(); s != nullptr && s->refreshRate() > 1.0) {
        m_sync.setFrameInterval(
            std::chrono::milliseconds(static_cast<int>(std::ceil(1000.0 / s->refreshRate()))));
    }
    // The window system tells the frame's size only once the window is up.
    QTimer::singleShot(0, this, [this] { applyWindowSize(); });
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    if (QMargins(outer.width() - inner.width(), outer.height() - inner.height(), 0, 0) !=
        m_appliedFrame) {
        applyWindowSize();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    stopTicking();
    m_form.close(); // releases the keys the shifter holds down
    event->accept();
}

} // namespace trelvane::qt
