// Shared libraries through dlopen (POSIX).
#include <dlfcn.h>

#include "bridge/shared_library.h"

namespace korvalin {

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& name, std::string* error) {
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        *error = why != nullptr ? why : "dlopen failed";
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

SharedLibrary::~SharedLibrary() {
    ::dlclose(module_);
}

LibraryFunction SharedLibrary::Find(const char* name) const {
    // POSIX guarantees that a function's address from dlsym converts to a function pointer.
    return reinterpret_cast<LibraryFunction>(::dlsym(module_, name));
}

}  // namespace korvalin
