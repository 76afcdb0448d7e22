// A module loaded the way a host loads it: dlopen with RTLD_NOW | RTLD_LOCAL
// (every symbol bound at once, nothing shared with later libraries), then
// QueryModule resolved by name.
#ifndef MORVANE_TESTS_VALIDATOR_MODULE_LIBRARY_H
#define MORVANE_TESTS_VALIDATOR_MODULE_LIBRARY_H

#include <string>

#include "abi/module_abi.h"

namespace morvane::validator {

class ModuleLibrary {
  public:
    // Loads the library; error() tells why when loaded() is false.
    explicit ModuleLibrary(const std::string& path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    bool loaded() const { return queryModule_ != nullptr; }
    const std::string& error() const { return error_; }

    // Calls the export; null when the library did not load.
    ModuleInfo* Query() const;

    // dlclose; returns its result (0 on success). Safe to call twice.
    int Unload();

  private:
    void* handle_ = nullptr;
    QueryModuleFn queryModule_ = nullptr;
    std::string error_;
};

}  // namespace morvane::validator

#endif  // MORVANE_TESTS_VALIDATOR_MODULE_LIBRARY_H
