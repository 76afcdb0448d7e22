// The built Morvane.svp's dynamic symbol table: one export, nothing that
// would keep the library from unloading, and imports from the C and maths
// libraries only.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/module/module_test_support.h"

namespace morvane::testing {
namespace {

struct Symbol {
    std::string type;
    std::string name;  // without the @VERSION suffix
};

// Runs `nm -D <option> <module>` and parses its lines: "[address] type name".
std::vector<Symbol> DynamicSymbols(const std::string& option) {
    const ProcessResult result = RunProcess({MORVANE_NM, "-D", option, ModulePath()});
    EXPECT_EQ(result.exitStatus, 0) << "nm failed";
    std::vector<Symbol> symbols;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        if (words.size() < 2) {
            continue;
        }
        const std::string& name = words.back();
        symbols.push_back(Symbol{words[words.size() - 2], name.substr(0, name.find('@'))});
    }
    return symbols;
}

TEST(ModuleSymbols, ExportsOnlyQueryModule) {
    const std::vector<Symbol> defined = DynamicSymbols("--defined-only");
    ASSERT_FALSE(defined.empty());
    for (const Symbol& symbol : defined) {
        EXPECT_EQ(symbol.name, "QueryModule") << "unexpected export " << symbol.name;
        EXPECT_EQ(symbol.type, "T") << symbol.name;
    }
}

TEST(ModuleSymbols, HasNoUniqueSymbols) {
    // A 'u' (GNU unique) symbol makes the dynamic loader keep the library
    // loaded for good, so a host could never unload and reload it.
    for (const Symbol& symbol : DynamicSymbols("--defined-only")) {
        EXPECT_NE(symbol.type, "u") << symbol.name;
    }
    for (const Symbol& symbol : DynamicSymbols("--undefined-only")) {
        EXPECT_NE(symbol.type, "u") << symbol.name;
    }
}

// What sanitizer instrumentation adds to a sanitized build: the runtimes,
// and the function-type information that the function-call check compares.
bool IsSanitizerImport(const std::string& name) {
    for (const char* prefix : {"__asan_", "__ubsan_", "__sanitizer_", "__lsan_"}) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return name == "_ZTVN10__cxxabiv120__function_type_infoE";
}

// What the module may take from the system: reading one file (OpenSettings),
// the maths of the geometry, and the loader's own hooks. No threads, no
// allocation, no writing or creating files, no C++ runtime, no exceptions.
TEST(ModuleSymbols, ImportsOnlyFromTheAllowlist) {
    const std::set<std::string> allowed = {
        // Reading the INI file.
        "stat", "stat64", "__xstat", "__xstat64", "open", "open64", "fstat", "fstat64", "__fxstat",
        "__fxstat64", "read", "close", "__errno_location",
        // Geometry.
        "sin", "cos", "sincos", "log", "sqrt", "fabs",
        // What compilers emit for copies and checks.
        "memcpy", "memmove", "memset", "__stack_chk_fail",
        // Loader and toolchain hooks (weak).
        "__cxa_finalize", "__gmon_start__", "_ITM_registerTMCloneTable",
        "_ITM_deregisterTMCloneTable"};
    for (const Symbol& symbol : DynamicSymbols("--undefined-only")) {
        if (MORVANE_SANITIZED && IsSanitizerImport(symbol.name)) {
            continue;
        }
        EXPECT_TRUE(allowed.count(symbol.name) == 1) << "unexpected import " << symbol.name;
    }
}

}  // namespace
}  // namespace morvane::testing
