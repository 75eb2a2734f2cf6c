/*
 * Formats what a headless run does as text lines and writes them out. The builder functions only
 * return a string without its LF; OutputLines::line adds the LF, writes the bytes and keeps the
 * first error, after which it drops everything. Window texts, filters and paths go through
 * escapeText, so an LF inside one cannot split an output line. printState builds its lines itself
 * and sends each through the same OutputLines.
 */
#include "app/cli/CliOutput.h"

#include "platform/scripted/ScriptedDialogs.h"
#include "ui/Form2.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace trelvane {

namespace {

const char* answerName(MessageAnswer a) {
    switch (a) {
    case MessageAnswer::Ok:
        return "OK";
    case MessageAnswer::Yes:
        return "Yes";
    case MessageAnswer::No:
        return "No";
    }
    // Reached only by a value that no case above lists.
    return "OK";
}

std::string twips(float value) {
    char buf[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same float,
    // whatever the locale: 1200 prints as 1200, 0.5 as 0.5, and 100000 as 1e+05. 32 characters
    // hold any float in this form, so the error code can be ignored.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

} // namespace

void OutputLines::line(std::string_view text) {
    if (failed()) {
        return;
    }
    // Text and LF go out in one writeAll call, because the Windows console writer converts each
    // call's bytes from UTF-8 as a whole.
    std::string bytes(text);
    bytes.push_back('\n');
    // writeAll fills m_failure only when it fails, and that text is what makes failed() true from
    // then on.
    writeAll(m_file, bytes, m_failure);
}

std::string escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        // Doubling the backslash keeps the result unambiguous: a real LF becomes \n, while a
        // backslash followed by the letter n becomes \\n.
        case '\\':
            out += "\\\\";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

namespace {

std::string keyLine(const char* word, const KeyboardInput& input) {
    char buf[80];
    // %04X pads to at least four digits, so 0x41 prints as 0x0041. snprintf cuts a line too long
    // for the buffer instead of overrunning it.
    std::snprintf(buf, sizeof buf, "%s vk=0x%04X scan=0x%04X flags=%u", word, input.wVk,
                  input.wScan, static_cast<unsigned>(input.dwFlags));
    return buf;
}

} // namespace

std::string keyInputLine(const KeyboardInput& input) {
    return keyLine("key", input);
}

std::string keyRefusedLine(const KeyboardInput& input) {
    return keyLine("key-refused", input);
}

std::string buttonLine(int button, bool down) {
    return "button " + std::to_string(button) + (down ? " down" : " up");
}

std::string statusLine(const std::vector<StatusLine>& lines) {
    std::string text;
    for (const StatusLine& line : lines) {
        // The LF goes between texts and not after the last one; escapeText then turns it into \n,
        // so the texts a and b print as a\nb on one line.
        if (!text.empty()) {
            text += '\n';
        }
        text += line.text;
    }
    return "status text=" + escapeText(text);
}

std::string waitLine(std::uint32_t milliseconds) {
    return "wait " + std::to_string(milliseconds);
}

std::string dialogLine(const DialogRecord& r) {
    if (r.kind == DialogRecord::Kind::Message) {
        return std::string("message buttons=") +
               (r.buttons == MessageButtons::Ok ? "OK" : "YesNo") +
               " default=" + answerName(r.defaultButton) + " answer=" + answerName(r.answer) +
               " text=" + escapeText(r.text);
    }
    // Any kind other than Message and Open prints as a save dialog.
    return std::string("dialog ") + (r.kind == DialogRecord::Kind::Open ? "open" : "save") +
           " filter=" + escapeText(r.filter) + " path=" + escapeText(r.path);
}

void printState(OutputLines& out, const Form2& form) {
    const Shifter& sh = form.shifter();
    const ShifterSettings& s = sh.settings();
    std::ostringstream line;
    // One stream serves for all lines: flush sends what has been gathered and empties the stream
    // for the next line. Without a flush, two records would run together.
    auto flush = [&] {
        out.line(line.str());
        line.str("");
    };
    line << "settings DeviceId=" << s.DeviceId << " PressMode="
         << (s.PressMode == PressMode::PressAndHold ? "PressAndHold" : "PressThenRelease")
         << " AutoCentre=" << s.AutoCentre << " LfsMode=" << s.LfsMode
         << " NeutralKey=" << s.NeutralKey << " NeutralKeyEnabled=" << s.NeutralKeyEnabled
         << " ReverseGear=" << s.ReverseGear << " Output="
         << (s.Output == OutputKind::Keys      ? "Keys"
             : s.Output == OutputKind::Buttons ? "Buttons"
                                               : "Both");
    flush();
    line << "latch InsideZone=" << sh.latch.InsideZone << " FromNeutral=" << sh.latch.FromNeutral;
    flush();
    for (int i = 0; i < kZoneCount; ++i) {
        const Zone& z = sh.zones[static_cast<std::size_t>(i)];
        line << "zone " << i << " XMAX=" << z.XMAX << " XMIN=" << z.XMIN << " YMAX=" << z.YMAX
             << " YMIN=" << z.YMIN;
        flush();
    }
    line << "keys scan=";
    // The position in the list is the zone number, so the scan and vk lists match entry by entry
    // with the zone lines above.
    for (int i = 0; i < kZoneCount; ++i) {
        line << (i ? "," : "") << sh.keys.ScanKeyTable[static_cast<std::size_t>(i)];
    }
    line << " vk=";
    for (int i = 0; i < kZoneCount; ++i) {
        line << (i ? "," : "") << sh.keys.VirtualKeyTable[static_cast<std::size_t>(i)];
    }
    flush();
    for (const ControlView& c : form.controls()) {
        line << "control " << c.name << " visible=" << c.visible << " enabled=" << c.enabled;
        // The checked and selected fields are printed only for the kinds listed here, so the
        // number of fields in a control line depends on its kind.
        if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::ToggleButton) {
            line << " checked=" << c.checked;
        }
        if (c.kind == ControlKind::OptionButton) {
            line << " selected=" << c.selected;
        }
        line << " left=" << twips(c.left) << " top=" << twips(c.top) << " width=" << twips(c.width)
             << " height=" << twips(c.height)
             << (c.kind == ControlKind::TextBox ? " text=" : " caption=") << escapeText(c.caption);
        flush();
    }
    line << "window caption=" << escapeText(form.caption())
         << " height=" << twips(form.windowHeight());
    flush();
}

} // namespace trelvane
