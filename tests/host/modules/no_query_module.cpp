// A shared library that is no module: it exports a function, but not
// QueryModule.
#include "abi/module_abi.h"

MORVANE_EXTERN_C MORVANE_EXPORT int QueryModules() {
    return 0;
}
