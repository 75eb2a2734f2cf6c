#pragma once

#include "files/Dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace trelvane {

// One dialog that was shown, and how it was answered.
struct DialogRecord {
    enum class Kind { Message, Open, Save };
    Kind kind = Kind::Message;
    std::string text;                                // Message
    MessageButtons buttons = MessageButtons::Ok;     // Message
    MessageAnswer defaultButton = MessageAnswer::Ok; // Message
    MessageAnswer answer = MessageAnswer::Ok;        // Message
    std::string filter;                              // Open, Save
    std::string defaultExtension;                    // Save
    std::string path;                                // Open, Save: empty when cancelled
};

// Answers dialogs from queues instead of a user: a message box takes the next queued
// answer, or its default button when none is queued or the answer is not one of its
// buttons; a file dialog returns the next queued path, or is cancelled.
class ScriptedDialogs final : public Dialogs {
public:
    MessageAnswer messageBox(const std::string& text, MessageButtons buttons,
                             MessageAnswer defaultButton) override {
        DialogRecord r;
        r.text = text;
        r.buttons = buttons;
        r.defaultButton = defaultButton;
        r.answer = defaultButton;
        if (!answers.empty()) {
            const MessageAnswer a = answers.front();
            answers.pop_front();
            const bool fits =
                buttons == MessageButtons::Ok ? a == MessageAnswer::Ok : a != MessageAnswer::Ok;
            if (fits) {
                r.answer = a;
            }
        }
        record(r);
        return r.answer;
    }
    std::string openFile(const std::string& filter) override {
        return fileDialog(DialogRecord::Kind::Open, filter);
    }
    // The path queued is returned as it is: a script names the file whole.
    std::string saveFile(const std::string& filter, const std::string& defaultExtension) override {
        return fileDialog(DialogRecord::Kind::Save, filter, defaultExtension);
    }

    // The texts of the message boxes shown so far.
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.kind == DialogRecord::Kind::Message) {
                out.push_back(r.text);
            }
        }
        return out;
    }

    std::deque<MessageAnswer> answers;
    std::deque<std::string> paths;
    std::vector<DialogRecord> records;
    std::function<void(const DialogRecord&)> onRecord;

private:
    std::string fileDialog(DialogRecord::Kind kind, const std::string& filter,
                           const std::string& defaultExtension = {}) {
        DialogRecord r;
        r.kind = kind;
        r.filter = filter;
        r.defaultExtension = defaultExtension;
        if (!paths.empty()) {
            r.path = paths.front();
            paths.pop_front();
        }
        record(r);
        return r.path;
    }
    void record(const DialogRecord& r) {
        records.push_back(r);
        if (onRecord) {
            onRecord(r);
        }
    }
};

} // namespace trelvane
