#pragma once

#include "files/Dialogs.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string_view>

namespace trelvane::qt {

// The window's message boxes and file dialogs with Qt widgets: modal, message boxes
// without icon and titled "Trelvane". A dialog whose window another client destroys counts
// as answered with its default button, or cancelled.
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    // The window the dialogs belong to; none during start-up, before it is shown.
    void setParent(QWidget* parent) { m_parent = parent; }

    // A box closed without a button (the program quitting) answers OK or No.
    MessageAnswer messageBox(const std::string& text, MessageButtons buttons,
                             MessageAnswer defaultButton) override;
    // A box with the information icon and an OK button, for what the program says of itself.
    void showInformation(const std::string& text);
    void setOpenDialogFolder(const std::string& folder) override;
    std::string openFile(const std::string& filter) override;
    // Qt's own dialog adds the extension only after a native one (GTK's) has asked about
    // replacing the name as typed: the question is asked here instead, about the name with
    // its extension, and No shows the dialog again.
    std::string saveFile(const std::string& filter, const std::string& defaultExtension) override;
    const QString& openDialogFolder() const { return m_folder; }

private:
    MessageAnswer showBox(const std::string& text, MessageButtons buttons,
                          MessageAnswer defaultButton, QMessageBox::Icon icon);
    // The path picked, empty when cancelled; `save` with the extension for a bare name and
    // the name to show chosen at first.
    QString fileDialog(const std::string& filter, bool save,
                       const std::string& defaultExtension = {}, const QString& chosen = {});

    QPointer<QWidget> m_parent;
    QString m_folder;
};

// A filter of pipe-separated pairs, "name|patterns|name|patterns", as Qt name filters:
// each name keeps its text and carries its patterns; the patterns of a pair are
// separated by ';', and "*.*" (every file) becomes "*". Shown with the dialog option
// QFileDialog::HideNameFilterDetails, each entry reads as its name.
QStringList qtNameFilters(std::string_view filter);

} // namespace trelvane::qt
