#include "app/cli/ScriptInput.h"

#include "platform/windows/WinText.h"
#include "text/WideText.h"

#include <windows.h>

#include <iterator>
#include <memory>
#include <mutex>
#include <string>

namespace trelvane {

namespace {

HANDLE asHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool isSet(NativeHandle event) {
    return event != kNoHandle && WaitForSingleObject(asHandle(event), 0) == WAIT_OBJECT_0;
}

// The ends of a script that are no errors: a pipe whose writer closed it, a file's end.
bool isEnd(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF;
}

constexpr DWORD kChunk = 4096;

} // namespace

// Windows can wait for neither a pipe nor a console together with an event, and a read that
// blocks there cannot be relied on to be cancelled (wine does not). So the script is read
// on a thread of its own, which hands each chunk over and sets `ready`; the program's thread
// waits for `ready` or the wake event. A stop leaves the reader blocked, and the end of the
// process ends it.
struct ScriptInput::Reader {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool console = false;
    HANDLE ready = nullptr; // auto-reset: set after each hand-over

    std::mutex mutex;
    std::string bytes;
    bool end = false;
    std::string failure;

    ~Reader() {
        if (ready != nullptr) {
            CloseHandle(ready);
        }
    }

    // One read: false once the script has ended or failed.
    bool readOnce() {
        std::string got;
        bool ended = false;
        std::string error;
        if (console) {
            // Typed text is UTF-16; the script is UTF-8. Ctrl+Z at the start of a line ends it.
            wchar_t buffer[kChunk / 4];
            DWORD count = 0;
            if (!ReadConsoleW(file, buffer, static_cast<DWORD>(std::size(buffer)), &count,
                              nullptr)) {
                const DWORD code = GetLastError();
                if (code != ERROR_OPERATION_ABORTED) {
                    error = errorText(code);
                }
            }
            std::wstring_view text(buffer, count);
            if (const std::size_t z = text.find(L'\x1A'); z != std::wstring_view::npos) {
                text = text.substr(0, z);
                ended = true;
            }
            got = toUtf8(text);
            if (count == 0 && error.empty()) {
                Sleep(10); // a read that Ctrl+C broke off: the stop, if any, wakes the program
            }
        } else {
            char buffer[kChunk];
            DWORD count = 0;
            if (!ReadFile(file, buffer, kChunk, &count, nullptr)) {
                const DWORD code = GetLastError();
                if (isEnd(code)) {
                    ended = true;
                } else {
                    error = errorText(code);
                }
            } else if (count == 0) {
                ended = true;
            }
            got.assign(buffer, count);
        }
        {
            std::lock_guard lock(mutex);
            bytes += got;
            end = end || ended;
            if (failure.empty()) {
                failure = error;
            }
        }
        SetEvent(ready);
        return !ended && error.empty();
    }

    static DWORD WINAPI run(void* parameter) {
        // The thread holds the reader alive for as long as it reads.
        const std::unique_ptr<std::shared_ptr<Reader>> self(
            static_cast<std::shared_ptr<Reader>*>(parameter));
        while ((*self)->readOnce()) {
        }
        return 0;
    }
};

bool ScriptInput::fill() {
    if (isSet(m_wake)) {
        m_woken = true;
        return false;
    }
    const HANDLE file = asHandle(m_file);
    if (!m_reader && GetFileType(file) == FILE_TYPE_DISK) {
        // A file on disk never keeps a read waiting.
        char buffer[kChunk];
        DWORD count = 0;
        if (!ReadFile(file, buffer, kChunk, &count, nullptr)) {
            const DWORD code = GetLastError();
            if (!isEnd(code)) {
                m_failure = errorText(code);
                return false;
            }
        }
        if (count == 0) {
            m_end = true;
        }
        m_buffer.append(buffer, count);
        return true;
    }
    if (!m_reader) {
        auto reader = std::make_shared<Reader>();
        reader->file = file;
        DWORD mode = 0;
        reader->console = GetConsoleMode(file, &mode) != 0;
        reader->ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        auto* parameter = new std::shared_ptr<Reader>(reader);
        const HANDLE thread =
            reader->ready == nullptr
                ? nullptr
                : CreateThread(nullptr, 64 * 1024, &Reader::run, parameter, 0, nullptr);
        if (thread == nullptr) {
            m_failure = errorText(GetLastError());
            delete parameter;
            return false;
        }
        CloseHandle(thread);
        m_reader = std::move(reader);
    }
    for (;;) {
        {
            std::lock_guard lock(m_reader->mutex);
            if (!m_reader->bytes.empty() || m_reader->end || !m_reader->failure.empty()) {
                m_buffer += m_reader->bytes;
                m_reader->bytes.clear();
                m_end = m_reader->end;
                m_failure = m_reader->failure;
                return m_failure.empty();
            }
        }
        const HANDLE waits[2] = {m_reader->ready, asHandle(m_wake)};
        const DWORD count = m_wake == kNoHandle ? 1 : 2;
        const DWORD which = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0 + 1) {
            m_woken = true;
            return false;
        }
        if (which != WAIT_OBJECT_0) {
            m_failure = errorText(GetLastError());
            return false;
        }
    }
}

} // namespace trelvane
