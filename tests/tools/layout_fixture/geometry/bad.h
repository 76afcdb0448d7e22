// A geometry header that reaches up into the renderer: the layout check
// must refuse it.
#include "render/raster.h"
