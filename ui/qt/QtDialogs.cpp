/*
 * Runs modal message boxes and file pickers and turns what the user did into a MessageAnswer or a
 * path, empty when nothing was picked. Boxes go through showBox and pickers through fileDialog;
 * both block in a nested event loop, with a DialogGone beside the dialog to end that loop if the
 * window vanishes. Saving uses both, putting a question box between rounds of the picker. The
 * folder set beforehand is where each picker starts, and picking a file elsewhere does not change
 * it.
 */
#include "ui/qt/QtDialogs.h"

#include "ui/ProgramTexts.h"
#include "ui/ShellText.h"
#include "ui/qt/WindowGone.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

namespace trelvane::qt {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Ends a dialog's loop when another client destroys its window: no button of it can be
// pressed any more, and the program would wait for ever, ticks and all.
class DialogGone {
public:
    // Keeps a reference to the dialog, so it must be declared after the dialog and destroyed
    // before it.
    explicit DialogGone(QDialog& dialog)
        : m_watch(dialog, [this, &dialog] {
              if (!m_gone) {
                  m_gone = true;
                  dialog.reject();
              }
          }) {}

    bool happened() const { return m_gone; }

private:
    // Stands before the watch so that it is initialised before a report can come in.
    bool m_gone = false;
    WindowGone m_watch;
};

} // namespace

MessageAnswer QtDialogs::messageBox(const std::string& text, MessageButtons buttons,
                                    MessageAnswer defaultButton) {
    return showBox(text, buttons, defaultButton, QMessageBox::NoIcon);
}

void QtDialogs::showInformation(const std::string& text) {
    showBox(text, MessageButtons::Ok, MessageAnswer::Ok, QMessageBox::Information);
}

MessageAnswer QtDialogs::showBox(const std::string& text, MessageButtons buttons,
                                 MessageAnswer defaultButton, QMessageBox::Icon icon) {
    QMessageBox box(m_parent);
    box.setWindowTitle(QString::fromUtf8(kMessageBoxTitle));
    box.setIcon(icon);
    box.setTextFormat(Qt::PlainText);
    box.setText(fromUtf8(displayText(text)));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (buttons == MessageButtons::Ok) {
        ok = box.addButton(QMessageBox::Ok);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    } else {
        yes = box.addButton(QMessageBox::Yes);
        no = box.addButton(QMessageBox::No);
        // Any default other than Yes selects No, while Escape means No whatever the default is.
        box.setDefaultButton(defaultButton == MessageAnswer::Yes ? yes : no);
        box.setEscapeButton(no);
    }
    // Enter answers the default button: it takes the focus once the box is up, since a
    // focused button of a box takes Enter for itself.
    QPushButton* preferred = ok != nullptr ? ok : defaultButton == MessageAnswer::Yes ? yes : no;
    // The zero timer fires inside the loop that exec() starts; with the button as its context, it
    // is dropped if the button dies first.
    QTimer::singleShot(0, preferred, [preferred] { preferred->setFocus(Qt::OtherFocusReason); });
    const DialogGone gone(box);
    box.exec();
    // Must come before the look at the clicked button: with Yes as default a destroyed box answers
    // Yes here, but would answer No below.
    if (gone.happened()) {
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : defaultButton;
    }
    const QAbstractButton* clicked = box.clickedButton();
    // In an OK box `yes` is null, so without the null test a box closed with no button would match
    // it and answer Yes.
    if (clicked != nullptr && clicked == yes) {
        return MessageAnswer::Yes;
    }
    if (buttons == MessageButtons::YesNo) {
        return MessageAnswer::No;
    }
    return MessageAnswer::Ok;
}

void QtDialogs::setOpenDialogFolder(const std::string& folder) {
    m_folder = fromUtf8(folder);
}

std::string QtDialogs::openFile(const std::string& filter) {
    return fileDialog(filter, false).toStdString();
}

std::string QtDialogs::saveFile(const std::string& filter, const std::string& defaultExtension) {
    QString chosen;
    for (;;) {
        const QString path = fileDialog(filter, true, defaultExtension, chosen);
        // Cancelling and a name not yet in use both leave here; only an existing file leads to the
        // question.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            return path.toStdString();
        }
        const std::string name = QFileInfo(path).fileName().toStdString();
        if (messageBox(replaceFileQuestion(name), MessageButtons::YesNo, MessageAnswer::No) ==
            MessageAnswer::Yes) {
            return path.toStdString();
        }
        // After No, the next round opens with the refused name filled in, so the user can alter
        // it.
        chosen = path;
    }
}

QString QtDialogs::fileDialog(const std::string& filter, bool save,
                              const std::string& defaultExtension, const QString& chosen) {
    QFileDialog dialog(m_parent, QString(), m_folder);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(qtNameFilters(filter));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // saveFile asks about replacing; with Qt's own question left on, the user could be asked
        // twice.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(fromUtf8(defaultExtension));
        if (!chosen.isEmpty()) {
            dialog.selectFile(chosen);
        }
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    const DialogGone gone(dialog);
    if (dialog.exec() != QDialog::Accepted || gone.happened()) {
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

// Example: "Text|*.txt; *.log|All|*.*" splits into four parts and gives "Text (*.txt *.log)" and
// "All (*)".
QStringList qtNameFilters(std::string_view filter) {
    QStringList parts = fromUtf8(filter).split(u'|');
    QStringList out;
    // Steps over whole pairs, so a last name without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            patterns << (t == u"*.*" ? QStringLiteral("*") : t);
        }
        // A pair whose patterns are empty still gets an entry, one that matches every file.
        if (patterns.isEmpty()) {
            patterns << QStringLiteral("*");
        }
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

} // namespace trelvane::qt
