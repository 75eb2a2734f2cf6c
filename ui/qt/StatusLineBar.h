#pragma once

#include "ui/Controls.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class QLabel;

namespace trelvane::qt {

// The model's status lines, one label under the other, in the window's font; a line with
// details to show is underlined and says when the left button is released over it.
class StatusLineBar final : public QWidget {
public:
    StatusLineBar(QWidget* parent, std::function<void(std::size_t line)> clicked);

    // Shows `lines`, top one first; the labels past them are hidden.
    void showLines(const std::vector<StatusLine>& lines);
    // The labels, in order; those past the lines shown are hidden.
    const std::vector<QLabel*>& labels() const { return m_labels; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(std::size_t)> m_clicked;
    std::vector<QLabel*> m_labels;
};

} // namespace trelvane::qt
