// A tool that includes the tests' support: the layout check must refuse it.
#include "tests/support/fenced_buffer.h"
