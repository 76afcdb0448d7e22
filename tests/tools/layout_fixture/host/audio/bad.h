// A header of the host's audio that reaches up into its frames: the layout
// check must refuse it.
#include "host/frame/frame_canvas.h"
