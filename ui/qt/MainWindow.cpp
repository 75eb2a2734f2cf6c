/*
 * Builds the window's Qt widgets, menus and tab order from toolkit-neutral tables, then serves as
 * the view that m_core drives. Input goes one way: clicks, edits, menu choices, timer ticks and
 * window events are handed to m_core. State comes back through the apply and show methods, which
 * find their widget or action by its index. That is why the constructor builds everything first
 * and starts the core afterwards. Both ways out, closing and destruction, stop the ticking before
 * they close the core.
 */
#include "ui/qt/MainWindow.h"

#include "ui/Pixels.h"
#include "ui/ShellText.h"
#include "ui/qt/StatusLineBar.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace trelvane::qt {

namespace {

// A string_view need not end in a null, so the length goes along with the pointer. The bytes are
// read as UTF-8.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// For captions only: a text box takes its text through fromView() instead, so that it can be
// compared with what the user typed.
QString shown(std::string_view caption) {
    return QString::fromStdString(displayText(caption));
}

QColor toColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

QRect toQRect(const PixelRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

} // namespace

MainWindow::MainWindow(Form2& form, ShellOptions options, QWidget* parent)
    : QMainWindow(parent), m_core(form, *this, options),
      m_timer([this] { m_core.tick(); }, options.ticks),
      m_stickWatch([this] { m_core.tickOnWaitingReport(); }),
      m_gone(*this, [this] { windowDestroyed(); }) {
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
    // One requestFrame() gives one frame; the next has to be asked for again.
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { m_core.frame(); });
    m_core.start();
    applyWindowSize();
}

MainWindow::~MainWindow() = default;

// closeEvent() makes the same two calls, so after an ordinary close they may come here a second
// time. Ticking ends first, so that no tick reaches a closed core.
void MainWindow::windowDestroyed() {
    stopTicking();
    m_core.close();
    QCoreApplication::exit(0);
}

void MainWindow::buildControls() {
    // A parent has to come before its children in this list: its widget is looked up in m_widgets
    // while the child is built, and a null parent would make the child a window of its own.
    for (ControlId id : ShellCore::controlsToBuild()) {
        const ControlLayout& l = layoutOf(id);
        QWidget* w = buildControl(l, l.parent ? m_widgets[indexOf(*l.parent)] : m_client);
        // clicked comes from the user, not from setChecked(), so the states applyControl() writes
        // do not return to the core as new clicks.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            connect(button, &QAbstractButton::clicked, this, [this, id] { m_core.click(id); });
        }
        w->setObjectName(fromView(nameOf(id)));
        if (l.foreground || l.background) {
            QPalette p = w->palette();
            if (l.foreground) {
                // Labels, buttons and text fields draw their text with different palette roles, so
                // the colour is set for all three.
                for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
                    p.setColor(role, toColor(*l.foreground));
                }
            }
            // A child widget does not paint its Window colour unless auto-fill is on; a
            // transparent control leaves its parent showing through.
            if (l.background && !l.transparent) {
                p.setColor(QPalette::Window, toColor(*l.background));
                w->setAutoFillBackground(true);
            }
            w->setPalette(p);
        }
        m_widgets[indexOf(id)] = w;
    }
}

// Makes the bare widget for a control's kind; the Qt parent owns it. Place, caption and state come
// later from applyControl().
QWidget* MainWindow::buildControl(const ControlLayout& l, QWidget* parent) {
    switch (l.kind) {
    case ControlKind::Frame: {
        // This frame is the picture of the zones. showZoneMap() uses m_map without a null check,
        // so this control must be built before the first picture is shown.
        if (l.id == ControlId::Frame1) {
            m_map = new ZoneMapWidget(parent);
            return m_map;
        }
        auto* box = new QGroupBox(parent);
        box->setFlat(!l.bordered);
        return box;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
        // Without this, QLabel guesses the format, and a caption that looks like markup would be
        // shown as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment((l.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        return label;
    }
    case ControlKind::TextBox: {
        auto* edit = new QLineEdit(parent);
        // Only the user's edits reach the model; its rewrites come back through the view.
        connect(edit, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_core.edit(text.toStdString()); });
        return edit;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(parent);
    case ControlKind::ToggleButton: {
        auto* button = new QPushButton(parent);
        button->setCheckable(true);
        return button;
    }
    case ControlKind::OptionButton: {
        // Qt refuses to uncheck the checked button of an exclusive group, so with exclusivity on,
        // applyControl() could not clear a selection and leave no option chosen.
        auto* button = new QRadioButton(parent);
        // The model decides which option is selected.
        button->setAutoExclusive(false);
        return button;
    }
    case ControlKind::PushButton:
        break;
    }
    return new QPushButton(parent);
}

// Calls itself for each submenu. Only entries with a command are stored in m_actions, which is how
// showMenuCheck() finds them again.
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
                // triggered is not emitted by setChecked(), so a check mark set in showMenuCheck()
                // does not run the command again.
                connect(action, &QAction::triggered, this, [this, id] { m_core.menu(id); });
            }
        }
    }
}

void MainWindow::buildTabOrder() {
    const std::vector<ControlId> order = ShellCore::tabOrder();
    // Links neighbours into a chain: for A, B, C it sets A to B, then B to C. Starting at 1 leaves
    // an empty or single-entry list alone.
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(m_widgets[indexOf(order[i - 1])], m_widgets[indexOf(order[i])]);
    }
}

// The core is told that ticking began whichever clock the timer got; the result only passes on
// what the timer reported.
bool MainWindow::startTicking(std::chrono::microseconds period) {
    const bool onItsClock = m_timer.start(period);
    m_core.startTicking();
    return onItsClock;
}

void MainWindow::stopTicking() {
    m_timer.stop();
    m_core.stopTicking();
}

bool MainWindow::event(QEvent* event) {
    // Qt is about to repaint the window. A waiting stick report is taken in first, so that this
    // repaint can already show the new position.
    if (event->type() == QEvent::UpdateRequest) {
        m_core.tickOnWaitingReport();
    }
    return QMainWindow::event(event);
}

void MainWindow::requestFrame(std::chrono::milliseconds delay) {
    // Starting a running QTimer restarts it, so a new request replaces the pending one instead of
    // adding a second frame.
    m_frameTimer.start(delay);
}

void MainWindow::cancelFrame() {
    m_frameTimer.stop();
}

void MainWindow::showZoneMap(const ZoneMapView& view, bool zonesChanged) {
    m_map->showView(view, zonesChanged);
}

void MainWindow::showCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void MainWindow::showMenuCheck(CommandId id, bool checked) {
    QAction* action = m_actions[indexOf(id)];
    if (action != nullptr && action->isCheckable()) {
        action->setChecked(checked);
    }
}

void MainWindow::applyControl(ControlId id, const ControlState& s) {
    QWidget* w = m_widgets[indexOf(id)];
    if (w == nullptr) {
        return;
    }
    const ControlKind kind = layoutOf(id).kind;
    const QRect place = toQRect(pixelRect(s.left, s.top, s.width, s.height));
    if (w->geometry() != place) {
        w->setGeometry(place);
    }
    switch (kind) {
    case ControlKind::Frame:
        // The cast gives null for a frame that is not a group box, and such a frame gets no title.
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
        // setText() moves the cursor to the end and drops the selection, so writing back equal
        // text would disturb the user while typing.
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
        // Option buttons take their mark from `selected`, check boxes and toggle buttons from
        // `checked`; a push button has neither.
        if (kind == ControlKind::OptionButton) {
            button->setChecked(s.selected);
        } else if (kind != ControlKind::PushButton) {
            button->setChecked(s.checked);
        }
        break;
    }
    }
    w->setEnabled(s.enabled);
    w->setVisible(s.visible);
}

// Can be called at any time: it works everything out afresh and resizes only on a difference. For
// example, a design width of 600 pixels with a frame 8 pixels wide asks for an inner width of 592.
void MainWindow::applyWindowSize() {
    // Outer size: the frame the window system adds is taken off; the menu bar lies inside.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const int frameWidth = std::max(0, outer.width() - inner.width());
    const int frameHeight = std::max(0, outer.height() - inner.height());
    const int width = pixels(Form2::kWindowWidth);
    const int menu = menuBar()->sizeHint().height();
    int height = 0;
    if (m_statusShown) {
        // The status lines go below the controls the window shows, and the window grows to
        // hold them; the design's client area ends where they begin.
        const double top =
            form().statusAreaTop(static_cast<float>(pixelsToTwips(frameHeight + menu)));
        height = menu + pixels(top) + statusBar()->sizeHint().height();
    } else {
        const double client =
            clientHeightFor(twipsToPixels(form().windowHeight()), frameHeight + menu);
        height = static_cast<int>(std::lround(client)) + menu;
    }
    // Holds the frame's total width and height, not four separate sides; moveEvent() builds its
    // value the same way to compare. It is stored before resize(), so that a move event arising
    // from the resize finds no difference.
    m_appliedFrame = QMargins(frameWidth, frameHeight, 0, 0);
    const QSize size(std::max(1, width - frameWidth), std::max(1, height));
    if (this->size() != size) {
        resize(size);
    }
}

void MainWindow::showStatusLines(const std::vector<StatusLine>& lines) {
    const bool shown = !lines.empty();
    if (shown && m_statusLines == nullptr) {
        m_statusLines = new StatusLineBar(
            statusBar(), [this](std::size_t line) { m_core.statusLineClicked(line); });
        statusBar()->setSizeGripEnabled(false);
        statusBar()->addWidget(m_statusLines, 1);
    }
    // An empty list is passed on too, so that old lines do not linger in the bar.
    if (m_statusLines != nullptr) {
        m_statusLines->showLines(lines);
    }
    if (shown != m_statusShown) {
        m_statusShown = shown;
        // statusBar() would create a bar if there were none; this lookup only finds one that
        // exists.
        if (QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            bar->setVisible(shown);
        }
    }
    // The window's height holds every line.
    applyWindowSize();
}

const std::vector<QLabel*>& MainWindow::statusLabels() const {
    // Static, because the caller gets a reference that must outlive this call.
    static const std::vector<QLabel*> none;
    return m_statusLines != nullptr ? m_statusLines->labels() : none;
}

void MainWindow::moveFocusAfter(std::optional<ControlId> from) {
    if (!from) {
        focusNextChild();
        return;
    }
    QWidget* field = m_widgets[indexOf(*from)];
    QWidget* next = field->nextInFocusChain();
    // Walks the focus ring past widgets that Tab cannot reach. If none qualifies, the walk comes
    // back to `field`, which ends the loop and gets the focus itself. Visibility is judged
    // relative to this window, so it also works while the window itself is hidden.
    while (next != field && ((next->focusPolicy() & Qt::TabFocus) == 0 || !next->isEnabled() ||
                             !next->isVisibleTo(this))) {
        next = next->nextInFocusChain();
    }
    next->setFocus(Qt::TabFocusReason);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_core.shown();
    if (const QScreen* s = screen(); s != nullptr) {
        m_core.setFrameInterval(
            ShellCore::frameIntervalOf(s->refreshRate(), m_core.frameInterval()));
    }
    // The window system tells the frame's size only once the window is up.
    QTimer::singleShot(0, this, [this] { applyWindowSize(); });
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    // A plain move leaves the frame as it was and ends here; only a changed frame size calls for a
    // new window size.
    if (QMargins(outer.width() - inner.width(), outer.height() - inner.height(), 0, 0) !=
        m_appliedFrame) {
        applyWindowSize();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ticking stops before the keys are released, so that no later tick can press one again.
    stopTicking();
    m_core.close(); // releases the keys the shifter holds down
    event->accept();
}

} // namespace trelvane::qt
