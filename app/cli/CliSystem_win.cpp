#include "app/cli/CliSystem.h"

#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinProcess.h"
#include "platform/windows/WinText.h"
#include "text/WideText.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>

namespace trelvane {

namespace {

bool isUsable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A standard handle that names no open file: none was given, or what was given is closed.
bool isClosed(HANDLE handle) {
    if (!isUsable(handle)) {
        return true;
    }
    SetLastError(NO_ERROR);
    return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

HANDLE asHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

NativeHandle fromHandle(HANDLE handle) {
    return isUsable(handle) ? reinterpret_cast<NativeHandle>(handle) : kNoHandle;
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16; the bytes of a line are UTF-8 (each call writes whole lines).
bool writeToConsole(HANDLE console, std::string_view bytes, std::string& error) {
    const std::optional<std::wstring> wide = toWide(bytes);
    std::wstring_view rest = wide ? std::wstring_view(*wide) : std::wstring_view(L"\uFFFD\n");
    while (!rest.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 14));
        if (!WriteConsoleW(console, rest.data(), chunk, &written, nullptr) || written == 0) {
            error = errorText(GetLastError());
            return false;
        }
        rest.remove_prefix(written);
    }
    return true;
}

bool writeAllTo(HANDLE handle, std::string_view bytes, std::string& error) {
    if (!isUsable(handle)) {
        error = errorText(ERROR_INVALID_HANDLE);
        return false;
    }
    if (isConsole(handle)) {
        return writeToConsole(handle, bytes, error);
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            error = errorText(GetLastError());
            return false;
        }
        if (written == 0) {
            error = errorText(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Standard error: a console gets the characters (WriteConsoleW), anything else the UTF-8
// bytes. Written at each line's end and at each flush (std::cerr flushes after every
// insertion), so a character's bytes stay together.
class ErrorOutput final : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            m_pending.push_back(traits_type::to_char_type(c));
            if (c == '\n') {
                sync();
            }
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) {
            overflow(traits_type::to_int_type(text[i]));
        }
        return count;
    }
    int sync() override {
        if (m_pending.empty()) {
            return 0;
        }
        std::string error;
        const bool written = writeAllTo(GetStdHandle(STD_ERROR_HANDLE), m_pending, error);
        m_pending.clear();
        return written ? 0 : -1;
    }

private:
    std::string m_pending;
};

} // namespace

StandardStreams prepareStandardStreams() {
    // The same bytes out as on other systems: no CR put before each LF. A process started
    // without a standard handle has none to confuse with a file opened later, and a pipe
    // whose reader went away fails the write with an error instead of ending the program.
    useBinaryStandardStreams();
    // Never destroyed: std::cerr is flushed after every static object is gone.
    static ErrorOutput* const errorOutput = new ErrorOutput;
    std::cerr.rdbuf(errorOutput);
    StandardStreams closed;
    closed.inputClosed = isClosed(GetStdHandle(STD_INPUT_HANDLE));
    closed.outputClosed = isClosed(GetStdHandle(STD_OUTPUT_HANDLE));
    return closed;
}

std::vector<std::string> programArguments(int, char**) {
    // argv holds the arguments in the ANSI code page, which cannot spell every file name.
    return commandLineArguments();
}

std::unique_ptr<FileAccess> makeFileAccess() {
    return std::make_unique<WinFileAccess>();
}

bool isFolder(const std::string& path) {
    const std::optional<std::wstring> wide = toWide(path);
    if (!wide || path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(longPathForm(*wide).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

NativeHandle standardInput() {
    return fromHandle(GetStdHandle(STD_INPUT_HANDLE));
}

NativeHandle standardOutput() {
    return fromHandle(GetStdHandle(STD_OUTPUT_HANDLE));
}

NativeHandle openScript(const std::string& path, std::string& error) {
    const std::optional<std::wstring> wide = toWide(path);
    if (!wide || path.empty() || path.find('\0') != std::string::npos) {
        error = "The path is not a valid UTF-8 file name.";
        return kNoHandle;
    }
    const std::wstring longPath = longPathForm(*wide);
    const DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "It is a folder, not a file.";
        return kNoHandle;
    }
    const HANDLE file = CreateFileW(longPath.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = errorText(GetLastError());
        return kNoHandle;
    }
    return fromHandle(file);
}

bool writeAll(NativeHandle file, std::string_view bytes, std::string& error) {
    return writeAllTo(asHandle(file), bytes, error);
}

} // namespace trelvane
