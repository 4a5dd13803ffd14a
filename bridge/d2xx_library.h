// The vendor's D2XX library, loaded at run time with every call the tool makes looked up.
#pragma once

#include <memory>
#include <string>

#include "bridge/d2xx_api.h"
#include "bridge/shared_library.h"

namespace korvalin {

// The library's name on this system: FTD2XX.DLL on Windows, libftd2xx.so elsewhere.
extern const char* const kD2xxLibraryName;

class D2xxLibrary {
  public:
    // Loads the library at name (kD2xxLibraryName, or a path) and looks up every call. Null with a
    // message for the operator when it cannot be loaded (naming it) or lacks a call (naming both).
    static std::unique_ptr<D2xxLibrary> Load(const std::string& name, std::string* error);

    const d2xx::Api& Calls() const { return api_; }

  private:
    D2xxLibrary(std::unique_ptr<SharedLibrary> library, const d2xx::Api& api)
        : library_(std::move(library)), api_(api) {}

    std::unique_ptr<SharedLibrary> library_;
    d2xx::Api api_;
};

}  // namespace korvalin
