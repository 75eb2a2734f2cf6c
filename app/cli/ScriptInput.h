#pragma once

#include <string>

namespace trelvane {

// Reads a script line by line from a descriptor. A wait for more input ends as soon as
// `wakeFd` becomes readable, so that a stop asked for meanwhile is seen at once.
class ScriptInput {
public:
    enum class Result { Line, End, Woken, Failed };

    // `name` names the script in messages; `wakeFd` may be -1 (nothing wakes a wait).
    ScriptInput(std::string name, int fd, int wakeFd)
        : m_name(std::move(name)), m_fd(fd), m_wakeFd(wakeFd) {}
    // The next line without its LF (a last line needs none), or why there is none.
    Result next(std::string& line);
    const std::string& name() const { return m_name; }
    // Why reading failed, as a sentence.
    const std::string& failure() const { return m_failure; }

private:
    bool fill();

    std::string m_name;
    int m_fd;
    int m_wakeFd;
    std::string m_buffer;
    bool m_end = false;
    bool m_woken = false;
    std::string m_failure;
};

} // namespace trelvane
