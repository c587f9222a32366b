// The Windows calls the programs make, on Linux: UTF-8 paths with "/" separators.
#pragma once

#include <cstdint>
#include <string>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using HWND = unsigned long;  // an X11 window id; 0 is none

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;
inline constexpr int SW_RESTORE = 9;

inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;
inline constexpr UINT MB_YESNO = 0x04;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Full path of the running executable.
std::string GetModuleFileNameA();

// A top-level X11 window whose title (_NET_WM_NAME, else WM_NAME) is exactly `windowName`;
// `className` is not matched (the programs pass none). 0 without an X11 display.
HWND FindWindowA(const char* className, const char* windowName);
// SW_RESTORE: un-minimise, un-maximise and activate through the window manager (EWMH).
// TRUE when the request went out for an existing window; FALSE without a display or window.
BOOL ShowWindow(HWND window, int command);
BOOL MessageBeep(UINT type);

// Replaces the target atomically: a sibling temporary file, flushed, then renamed over it; on any
// failure the target stays as it was and the temporary file is removed. Only a regular file is
// copied. A database is copied as a snapshot of one committed state, and a database at the target is
// replaced in place under its own locks, never by a rename that would cut off its open connections.
BOOL CopyFileA(const std::string& existingFile, const std::string& newFile, BOOL failIfExists);
BOOL DeleteFileA(const std::string& path);
// True only for an existing regular file (a folder of that name is missing).
bool FileExists(const std::string& path);

// Buffer-style as on Windows: the length written without the terminator, or the size needed
// (terminator included) when the buffer is too small, or 0 on failure.
DWORD GetTempPathA(DWORD bufferLength, char* buffer);        // TMPDIR, else /tmp; ends in "/"
DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);
// Creates, exclusively, an empty file "<path><first 3 of prefix><hex>.TMP" (unique == 0), writes its
// full path into `tempFileName` (at least MAX_PATH bytes); the number used, or 0 on failure.
UINT GetTempFileNameA(const char* pathName, const char* prefixString, UINT unique, char* tempFileName);

namespace win::testing {
// Makes the next CopyFileA fail (EIO) after writing `bytes` bytes of its temporary file; -1 disarms.
// A copy written in place has no temporary file: the fault VFS fails that one.
void failCopyAfterBytes(long long bytes);
}  // namespace win::testing
