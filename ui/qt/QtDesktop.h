#pragma once

#include "ui/Desktop.h"

#include <QString>

namespace trelvane::qt {

// Opens folders, text files and documents with the desktop's opener (xdg-open): the
// program is started directly with the absolute path as its one argument.
class QtDesktop final : public Desktop {
public:
    explicit QtDesktop(QString opener = QStringLiteral("xdg-open")) : m_opener(std::move(opener)) {}
    // The opener can be found.
    bool isAvailable() const override;
    bool openFolder(const std::string& path) override { return launch(path); }
    // A settings file is text: the opener hands it to the desktop's text editor.
    bool openInEditor(const std::string& path) override { return launch(path); }
    bool openDocument(const std::string& path) override { return launch(path); }

private:
    bool launch(const std::string& path);
    QString m_opener;
};

} // namespace trelvane::qt
