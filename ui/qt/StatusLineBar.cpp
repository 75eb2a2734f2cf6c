/*
 * Shows status lines as a column of labels and reports a left-button release on one by its index.
 * Labels are added when a longer list arrives and then kept, hidden when not needed, so a label's
 * place in the vector is also its line number.
 */
#include "ui/qt/StatusLineBar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::qt {

StatusLineBar::StatusLineBar(QWidget* parent, std::function<void(std::size_t line)> clicked)
    : QWidget(parent), m_clicked(std::move(clicked)) {
    setObjectName(QStringLiteral("statusLines"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void StatusLineBar::showLines(const std::vector<StatusLine>& lines) {
    // With three labels and one line nothing is created, and the loop below hides labels 1 and 2.
    while (m_labels.size() < lines.size()) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("statusLine%1").arg(m_labels.size()));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        // QLabel has no clicked signal, so the bar watches the label's mouse events itself.
        label->installEventFilter(this);
        layout()->addWidget(label);
        m_labels.push_back(label);
    }
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        QLabel* label = m_labels[i];
        if (i >= lines.size()) {
            label->hide();
            continue;
        }
        label->setText(QString::fromStdString(lines[i].text));
        // A line with more to say opens its details when clicked.
        const bool more = !lines[i].details.empty();
        label->setCursor(more ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QFont f = window()->font();
        f.setUnderline(more);
        label->setFont(f);
        label->show();
    }
}

bool StatusLineBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto at = std::find(m_labels.begin(), m_labels.end(), watched);
        if (at != m_labels.end()) {
            // Lines without details are reported too; the receiver has to tell them apart.
            m_clicked(static_cast<std::size_t>(at - m_labels.begin()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace trelvane::qt
