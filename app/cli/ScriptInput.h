#pragma once

#include "app/cli/CliSystem.h"

#include <memory>
#include <string>

namespace trelvane {

// Reads a script line by line. A wait for more input ends as soon as the wake handle is
// signalled, so that a stop asked for meanwhile is seen at once.
class ScriptInput {
public:
    enum class Result { Line, End, Woken, Failed };

    // `name` names the script in messages. `wake` is a descriptor that becomes readable on
    // POSIX systems, an event that is set on Windows; kNoHandle: nothing wakes a wait.
    ScriptInput(std::string name, NativeHandle file, NativeHandle wake);
    ~ScriptInput();
    ScriptInput(const ScriptInput&) = delete;
    ScriptInput& operator=(const ScriptInput&) = delete;

    // The next line without its LF (a last line needs none), or why there is none.
    Result next(std::string& line);
    const std::string& name() const { return m_name; }
    // Why reading failed, as a sentence.
    const std::string& failure() const { return m_failure; }

private:
    // Appends what the script has to m_buffer, waiting for it, and notes its end. False when
    // woken or on a read error. One for each system: ScriptInput_posix.cpp, ScriptInput_win.cpp.
    bool fill();

    // A thread that reads for this one where the system cannot wait for the script and the
    // wake handle together (Windows pipes and consoles).
    struct Reader;

    std::string m_name;
    NativeHandle m_file;
    NativeHandle m_wake;
    std::string m_buffer;
    bool m_end = false;
    bool m_woken = false;
    std::string m_failure;
    std::shared_ptr<Reader> m_reader;
};

} // namespace trelvane
