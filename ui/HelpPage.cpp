// "help.html": a help page written next to the program and opened in the viewer.
#include "ui/Form2.h"

#include <string>

namespace trelvane {

namespace {

// Holds the whole help page as one literal and, on request, writes it to disk and hands the file
// to the desktop to open. The write has to succeed before the open is tried, and either failure is
// reported in English and Chinese. The literal ends at the first closing parenthesis followed
// directly by a double quote, so the page text must not contain that pair. The page declares
// UTF-8, so the literal's bytes must be UTF-8 too. Its figures, such as the 50 ms, are plain text
// and have to be kept in step with the code by hand.
const char* const kHelpPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Trelvane help / 帮助</title>
<style>
body { font-family: sans-serif; max-width: 46em; margin: 2em auto; line-height: 1.4; }
table { border-collapse: collapse; } td, th { border: 1px solid #999; padding: 0.2em 0.6em; }
code { background: #eee; }
</style>
</head>
<body>
<h1>Trelvane</h1>
<p>Trelvane turns an analog joystick into an H-pattern gear shifter. The stick's travel is
divided into eight gear effect zones: neutral (C/NZ), gears 1 to 6 and reverse (R). When the
stick comes from the neutral zone, passes the free space between the zones and enters a gear
zone, the key of that gear is sent to the game that has the keyboard focus.</p>
<p>Trelvane 把模拟摇杆变成H档排挡。摇杆行程分为八个档位区：空档（C/NZ）、1至6档和倒档（R）。
摇杆从空档区经过区域之间的空隙进入档位区时，该档位的按键发送给当前窗口的游戏。</p>

<h2>Options / 选项</h2>
<table>
<tr><th>Option</th><th>Meaning</th></tr>
<tr><td>Press and hold / 按住不放</td><td>The gear key stays down while the stick is in the gear.
按住档位键直到离开档位。</td></tr>
<tr><td>Press then release / 按后释放</td><td>The gear key is pressed and released 50 ms later.
按下档位键，50毫秒后释放。</td></tr>
<tr><td>Normal Joystick? ( Auto Center )</td><td>For a stick that springs back to centre: the gear
stays engaged through neutral until the next gear is selected. 普通摇杆：档位保持到选择下一个档位。</td></tr>
<tr><td>LFS</td><td>Keys are sent by virtual-key code (LFSG keys) instead of scan code (DXGG keys).
以虚拟键码发送按键。</td></tr>
<tr><td>N Gear / 空档</td><td>The key 0 (scan code 0x0B) is held down while the stick is in the
neutral zone (in press then release, tapped as the stick enters it). 摇杆在空档区内时按住0键（按后释放模式下，进入时点按）。</td></tr>
<tr><td>R Gear / 倒档</td><td>The reverse zone R is used. 使用倒档区。</td></tr>
<tr><td>Device ID / 设备 ID</td><td>The number of the joystick to read, 0 for the first.
要读取的摇杆编号，第一个为0。</td></tr>
</table>

<h2>Zones / 档位区</h2>
<p>Switch <b>Modify Zones/调整区域</b> on; no gear keys are sent while it is on. Hold joystick
button 1 to drag the zone under the stick. Pick a zone in <b>Resize Effect Zone</b> and hold
button 2 to grow it until it takes in the stick; <b>Redraw/重画</b> shrinks it to a small square
around its centre first. Save the profile (File&amp;Option, Profile, Save) to keep the zones;
a profile named <code>default.cfg</code> in the program folder is loaded at start.</p>
<p>打开“调整区域”后不发送档位键。按住摇杆按钮1拖动摇杆所在的区域；在“重设效果区”中选择区域，
按住按钮2扩大该区域；“重画”把它缩小为中心的小方块。保存配置文件以保留区域。</p>

<h2>Files / 文件</h2>
<p><code>default.cfg</code> holds the options and zones, <code>key.cfg</code> the key codes:
<code>DXGG0</code> to <code>DXGG7</code> are scan codes for DirectX games, <code>LFSG0</code> to
<code>LFSG7</code> virtual-key codes for LFS (0 neutral, 1 to 6 the gears, 7 reverse). Values
may be written in hexadecimal after <code>&amp;H</code>. Everything after <code>//</code> is a
comment. Generate File/生成文件 writes both files with their default contents.</p>
<p>Menu Utlities/工具 lists the scan codes and virtual-key codes of the usual keys.
菜单“工具”列出常用按键的扫描码和虚拟键码。</p>
</body>
</html>
)";

} // namespace

void Form2::writeHelpPage() {
    // The page goes into the program folder, the same place where its own text tells the reader to
    // keep default.cfg.
    const std::string path = m_services.files.join(m_services.appFolder, "help.html");
    std::string error;
    // The page is written on every call, so what opens matches this build. On failure the method
    // returns early, or an older help.html could open as if it were current.
    if (!m_services.files.replaceFile(path, kHelpPage, error)) {
        // The path stands in both language parts so that each reads complete by itself; the error
        // text from replaceFile sits between them, parted by carriage returns.
        message("help.html could not be written: " + path + "\r" + error + "\r无法写入help.html：" +
                path);
        return;
    }
    // A failure here leaves the written file in place, and the reported path tells the user where
    // to find it.
    if (!m_services.desktop.openDocument(path)) {
        desktopFailed("The help page could not be opened: ", "无法打开帮助页：", path);
    }
}

} // namespace trelvane
