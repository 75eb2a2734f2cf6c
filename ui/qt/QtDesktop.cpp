#include "ui/qt/QtDesktop.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace trelvane::qt {

bool QtDesktop::isAvailable() const {
    return !QStandardPaths::findExecutable(m_opener).isEmpty() ||
           QFileInfo(m_opener).isExecutable();
}

bool QtDesktop::launch(const std::string& path) {
    // Absolute, so that no path can read as an option of the opener.
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return QProcess::startDetached(m_opener, {absolute});
}

} // namespace trelvane::qt
