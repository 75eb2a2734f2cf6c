/*
 * Reads, replaces and measures files named by UTF-8 paths. The methods that touch the disk first
 * pass their path through widePath, which rejects unusable ones and yields the long UTF-16 form,
 * and then ask an open handle about the file. Handles are owned by the Handle class, so early
 * returns close them. Replacing runs in a fixed order: inspect the target, write a temporary file
 * beside it, flush, close, move. Until that move the old content stays untouched, and a failure
 * removes the temporary file.
 */
#include "platform/windows/WinFileAccess.h"

#include "platform/windows/WinText.h"
#include "text/WideText.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace trelvane {

namespace {

constexpr const char* kTooLargeReason =
    "The file is larger than 1 MiB, too large for a settings file.";
// Lets other programs read, write, rename or delete the file while a handle here is open, and lets
// the open succeed while they hold it with such access.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes the handle it holds.
class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so that value stands for
    // "holds nothing" throughout the class.
    explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }
    // False, with the system's error code kept, when the close fails.
    bool close() {
        // Ownership is dropped before the call, so the destructor never closes the same handle
        // again, even when CloseHandle fails. Closing an empty Handle counts as success.
        const HANDLE handle = release();
        return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle;
};

// The path as UTF-16. A NUL would cut it short and name another file.
std::optional<std::wstring> widePath(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "The path is empty.";
        return std::nullopt;
    }
    if (path.find('\0') != std::string::npos) {
        error = "The path holds a NUL character.";
        return std::nullopt;
    }
    std::optional<std::wstring> wide = toWide(path);
    if (!wide) {
        error = "The path is not valid UTF-8.";
        return std::nullopt;
    }
    // The program's folder may lie deeper than MAX_PATH.
    return longPathForm(*wide);
}

// The reason a path could not be opened: links that lead round in a circle are named so.
std::string openErrorText(DWORD code) {
    return code == ERROR_CANT_RESOLVE_FILENAME ? std::string(kLinkLoopReason) : errorText(code);
}

// Opens whatever is at the path, following links, to ask about it; folders too.
Handle openForQuery(const std::wstring& path) {
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses folders, and the callers could not
    // tell them from other failures. On failure the caller reads GetLastError before it makes
    // another system call.
    return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The full path of the file the handle is open on, links resolved.
std::optional<std::wstring> finalPath(HANDLE handle) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return std::nullopt;
        }
        // On success the length leaves out the terminating NUL; when the buffer is too small it is
        // the needed size including it. A path of 300 characters first returns 301 against 260,
        // the buffer grows to 301, and the second call returns 300, which is below the size and
        // ends the loop.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

// A name beside `target` for the new content, created empty; the target's folder and name
// split at the last separator.
Handle createBeside(const std::wstring& target, std::wstring& temporary, DWORD& lastError) {
    const std::size_t split = target.find_last_of(L"\\/:");
    const std::wstring folder = split == std::wstring::npos ? L"" : target.substr(0, split + 1);
    const std::wstring name = split == std::wstring::npos ? target : target.substr(split + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++counter) + L".tmp";
        // CREATE_NEW fails rather than opening a file that is already there, so nobody's file is
        // overwritten. Sharing mode 0 keeps others out until the handle is closed.
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            return Handle(file.release());
        }
        // Only a name already taken is worth another number; a missing folder or denied access
        // would fail the same way again.
        lastError = GetLastError();
        if (lastError != ERROR_FILE_EXISTS && lastError != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return Handle(INVALID_HANDLE_VALUE);
}

bool writeAll(HANDLE file, std::string_view bytes, DWORD& lastError) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so longer content goes out in pieces of at most 1 GiB. A
        // short write is no error: the loop goes on with what is left.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            lastError = GetLastError();
            return false;
        }
        // A success that wrote nothing would otherwise repeat forever.
        if (written == 0) {
            lastError = ERROR_WRITE_FAULT;
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool moveOver(const std::wstring& from, const std::wstring& to, DWORD& lastError) {
    // A virus scanner or an indexer that has just opened the new file blocks the move for a
    // moment.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        lastError = GetLastError();
        const bool transient =
            lastError == ERROR_SHARING_VIOLATION || lastError == ERROR_ACCESS_DENIED;
        // Attempts 0 to 4 make five tries with four pauses of 20 ms, so a lasting block costs
        // about 80 ms before it is reported. Other errors return at once.
        if (!transient || attempt == 4) {
            return false;
        }
        Sleep(20);
    }
}

} // namespace

std::wstring longPathForm(std::wstring_view path) {
    // A string_view need not end in NUL, which GetFullPathNameW requires, hence the copy.
    const std::wstring given(path);
    if (given.rfind(L"\\\\?\\", 0) == 0 || given.rfind(L"\\\\.\\", 0) == 0) {
        return given;
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return given;
        }
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    // Shares must be tested before drive paths, as they need another prefix: \\server\share\a
    // loses its first two backslashes and becomes \\?\UNC\server\share\a, while C:\a becomes
    // \\?\C:\a.
    if (full.rfind(L"\\\\", 0) == 0) {
        // \\server\share\... (a device name such as NUL comes back as \\.\NUL).
        return full.rfind(L"\\\\.\\", 0) == 0 ? full : L"\\\\?\\UNC\\" + full.substr(2);
    }
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return L"\\\\?\\" + full;
    }
    return full;
}

bool WinFileAccess::exists(const std::string& path) const {
    std::string error;
    const std::optional<std::wstring> wide = widePath(path, error);
    if (!wide) {
        return false;
    }
    const Handle found = openForQuery(*wide);
    if (found) {
        return true;
    }
    // A loop of links, or a name that may not be opened, stands where the file would be:
    // reading it says what it is.
    const DWORD code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND &&
           code != ERROR_INVALID_NAME;
}

std::optional<std::string> WinFileAccess::readAll(const std::string& path,
                                                  std::string& error) const {
    const std::optional<std::wstring> wide = widePath(path, error);
    if (!wide) {
        return std::nullopt;
    }
    // Asked before opening, because the open below fails on a folder with a plain access error
    // that would hide the real reason. If the attributes cannot be read, the open reports why.
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = kFolderReason;
        return std::nullopt;
    }
    Handle file(CreateFileW(wide->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        error = openErrorText(GetLastError());
        return std::nullopt;
    }
    // A console, a device or a pipe might never end, or wait for input.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info)) {
        error = kNotRegularReason;
        return std::nullopt;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = kFolderReason;
        return std::nullopt;
    }
    // Checked before reserving, so that a huge file costs no memory and the cast to size_t below
    // loses nothing.
    if (sizeOf(info) > kMaxReadBytes) {
        error = kTooLargeReason;
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(sizeOf(info)));
    std::array<char, 1 << 16> buffer;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                      nullptr)) {
            error = errorText(GetLastError());
            return std::nullopt;
        }
        // A successful read of zero bytes marks the end of a disk file.
        if (got == 0) {
            break;
        }
        bytes.append(buffer.data(), got);
        // It may grow while it is read.
        if (bytes.size() > kMaxReadBytes) {
            error = kTooLargeReason;
            return std::nullopt;
        }
    }
    return bytes;
}

bool WinFileAccess::replaceFile(const std::string& path, std::string_view bytes,
                                std::string& error) {
    const std::optional<std::wstring> wide = widePath(path, error);
    if (!wide) {
        return false;
    }
    std::wstring target = *wide;
    // The new file starts without the old one's attributes, so these are carried over by hand or
    // the move would lose them.
    DWORD keptAttributes = 0;
    {
        // The block ends the query handle's life before the move replaces the file it is open on.
        const Handle existing = openForQuery(target);
        // A target that cannot be opened is treated as new; if something really is wrong there,
        // creating the temporary file or moving it reports the error.
        if (existing) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (GetFileType(existing.get()) != FILE_TYPE_DISK ||
                !GetFileInformationByHandle(existing.get(), &info)) {
                error = kNotRegularReason;
                return false;
            }
            if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                error = kFolderReason;
                return false;
            }
            if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
                error = "The file is read-only.";
                return false;
            }
            keptAttributes =
                info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
            // Through a link, the file it names gets the new content and the link stays.
            if (std::optional<std::wstring> resolved = finalPath(existing.get())) {
                // Done before the temporary file is named: for a link on C: to D:\cfg\a.ini the
                // new file is created in D:\cfg, so the move stays on one volume.
                target = std::move(*resolved);
            }
        }
    }

    std::wstring temporary;
    DWORD lastError = ERROR_SUCCESS;
    Handle out = createBeside(target, temporary, lastError);
    if (!out) {
        error = errorText(lastError);
        return false;
    }
    bool written = writeAll(out.get(), bytes, lastError);
    // Flushed before the move, so that the target's name is not given to content still waiting in
    // the system's cache.
    if (written && !FlushFileBuffers(out.get())) {
        lastError = GetLastError();
        written = false;
    }
    // The close runs even after a failed write, but its error is kept only when nothing failed
    // earlier, so the first cause is reported. It must come before the move, which the unshared
    // handle would block.
    if (!out.close() && written) {
        lastError = GetLastError();
        written = false;
    }
    if (written && keptAttributes != 0) {
        // The result is ignored: losing an attribute does not fail the save.
        SetFileAttributesW(temporary.c_str(), keptAttributes);
    }
    // A failed write skips the move, so incomplete content never reaches the target.
    if (!written || !moveOver(temporary, target, lastError)) {
        error = errorText(lastError);
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::uint64_t> WinFileAccess::fileSize(const std::string& path) const {
    std::string error;
    const std::optional<std::wstring> wide = widePath(path, error);
    if (!wide) {
        return std::nullopt;
    }
    const Handle file = openForQuery(*wide);
    BY_HANDLE_FILE_INFORMATION info{};
    // A failed open is tested first, so the query never gets an invalid handle. Missing files,
    // folders and failed queries all give no size, whereas an empty file gives 0.
    if (!file || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return sizeOf(info);
}

std::string WinFileAccess::join(const std::string& folder, const std::string& name) const {
    if (folder.empty()) {
        return name;
    }
    // Reading the last character needs the empty check above. C:\a and b give C:\a\b, while C:/a/
    // keeps its slash and gives C:/a/b.
    const char last = folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

} // namespace trelvane
