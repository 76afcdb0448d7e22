// One of the module's calls (analysis/module_calls.h) made in the module's
// process: what every host of the morvane program does with the calls that
// ModuleCalls yields.
#ifndef MORVANE_HOST_FRAME_MODULE_CALL_H
#define MORVANE_HOST_FRAME_MODULE_CALL_H

#include <cstdint>

#include "analysis/module_calls.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"

namespace morvane::host {

// A drawn call draws into the canvas, cleared to its background first and
// given its alpha mode after; any other is made on a buffer of width and
// height 0, and needs no canvas (null). `frame` names the call in the
// report of a fault: the frame it leads up to. Throws ModuleFault, and
// std::invalid_argument for a drawn call without a canvas.
void MakeCall(ModuleProcess& module, const RenderCall& call, FrameCanvas* canvas,
              std::int64_t frame);

}  // namespace morvane::host

#endif  // MORVANE_HOST_FRAME_MODULE_CALL_H
