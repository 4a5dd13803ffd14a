// Shared libraries through LoadLibraryEx (Windows), searching only the safe folders.
#include <windows.h>

#include <filesystem>
#include <string_view>

#include "bridge/shared_library.h"

namespace korvalin {

namespace {

std::wstring Wide(const std::string& text) {
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// "Windows error 126: The specified module could not be found."
std::string WindowsError(DWORD code) {
    std::string text = "Windows error " + std::to_string(code);
    char* message = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
    if (length != 0 && message != nullptr) {
        std::string_view words(message, length);
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) {
            words.remove_suffix(1);
        }
        text += ": ";
        text += words;
    }
    ::LocalFree(message);
    return text;
}

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& name, std::string* error) {
    // A bare name: the program's folder, System32 and folders added on purpose; never the current
    // folder or PATH. A path: made absolute (these flags take no relative one), with the folder
    // it is in searched for what it needs.
    const std::filesystem::path path(name);
    HMODULE module = nullptr;
    if (path.has_parent_path()) {
        std::error_code ignored;
        const std::wstring full = std::filesystem::absolute(path, ignored).wstring();
        module = ::LoadLibraryExW(full.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        module = ::LoadLibraryExW(Wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    }
    if (module == nullptr) {
        *error = WindowsError(::GetLastError());
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

SharedLibrary::~SharedLibrary() {
    ::FreeLibrary(static_cast<HMODULE>(module_));
}

LibraryFunction SharedLibrary::Find(const char* name) const {
    return reinterpret_cast<LibraryFunction>(::GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace korvalin
