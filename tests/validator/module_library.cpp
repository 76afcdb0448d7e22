/*
 * Owns one dlopen handle from construction until Unload or destruction, together with the query
 * function found through it. Construction stops at the first step that fails and leaves a message,
 * so a null function pointer is what marks the library as unusable.
 */
#include "tests/validator/module_library.h"

#include <dlfcn.h>

namespace morvane::validator {

ModuleLibrary::ModuleLibrary(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : "dlopen failed";
        return;
    }
    void* symbol = dlsym(handle_, MORVANE_QUERY_MODULE_SYMBOL);
    if (symbol == nullptr) {
        error_ = "no export named " MORVANE_QUERY_MODULE_SYMBOL;
        return;
    }
    // POSIX guarantees that dlsym's result converts to a function pointer.
    queryModule_ = reinterpret_cast<QueryModuleFn>(symbol);
}

ModuleLibrary::~ModuleLibrary() {
    Unload();
}

ModuleInfo* ModuleLibrary::Query() const {
    return queryModule_ != nullptr ? queryModule_() : nullptr;
}

int ModuleLibrary::Unload() {
    // Cleared before dlclose, which may unmap the code it points to; Query then returns null.
    queryModule_ = nullptr;
    if (handle_ == nullptr) {
        return 0;
    }
    const int result = dlclose(handle_);
    handle_ = nullptr;
    return result;
}

}  // namespace morvane::validator
