/*
 * Cuts the script's bytes into lines. next() serves lines from m_buffer and calls the system's own
 * fill() only when the buffer holds no LF.
 */
#include "app/cli/ScriptInput.h"

#include <utility>

namespace trelvane {

ScriptInput::ScriptInput(std::string name, NativeHandle file, NativeHandle wake)
    : m_name(std::move(name)), m_file(file), m_wake(wake) {}

// Leaves m_file and m_wake open; closing them is up to the caller.
ScriptInput::~ScriptInput() = default;

ScriptInput::Result ScriptInput::next(std::string& line) {
    for (;;) {
        const std::size_t lf = m_buffer.find('\n');
        if (lf != std::string::npos) {
            line.assign(m_buffer, 0, lf);
            m_buffer.erase(0, lf + 1);
            return Result::Line;
        }
        // Tested after the search for an LF, so complete lines read before an error are still
        // delivered, but an unfinished one is not.
        if (!m_failure.empty()) {
            return Result::Failed;
        }
        if (m_end) {
            if (m_buffer.empty()) {
                return Result::End;
            }
            // The script "a\nb" gives a, then b here, then End. The swap puts the caller's old
            // text into m_buffer, which must be cleared or it would be returned as another line.
            line.swap(m_buffer);
            m_buffer.clear();
            return Result::Line;
        }
        if (!fill()) {
            return m_woken ? Result::Woken : Result::Failed;
        }
    }
}

} // namespace trelvane
