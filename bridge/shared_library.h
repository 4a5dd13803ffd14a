// Loading a shared library at run time and finding its functions by name: dlopen on POSIX
// (shared_library_posix.cpp), LoadLibraryEx on Windows (shared_library_windows.cpp).
#pragma once

#include <memory>
#include <string>

namespace korvalin {

// A function of a loaded library, before it is cast to its real type.
using LibraryFunction = void (*)();

class SharedLibrary {
  public:
    // Loads the library named name. On Windows a bare name is looked for only in the program's
    // folder and the system folder, never in the current folder or on PATH, where another user
    // could plant a library; on POSIX the dynamic linker searches as usual. A path is loaded as
    // it stands. Null and the system's words in error when it cannot be loaded.
    static std::unique_ptr<SharedLibrary> Open(const std::string& name, std::string* error);
    ~SharedLibrary();  // unloads
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The function exported under name, or null.
    LibraryFunction Find(const char* name) const;

  private:
    explicit SharedLibrary(void* module) : module_(module) {}
    void* module_;
};

}  // namespace korvalin
