/*
 * Carries out one call in the module's process, either on the empty buffer or, on the canvas, as
 * clear, render and finish in that order.
 */
#include "host/frame/module_call.h"

#include <stdexcept>

namespace morvane::host {

void MakeCall(ModuleProcess& module, const RenderCall& call, FrameCanvas* canvas,
              std::int64_t frame) {
    if (!call.drawn) {
        module.RenderEmpty(call.frameData, frame);
        return;
    }
    if (canvas == nullptr) {
        throw std::invalid_argument("a drawn call needs a canvas");
    }
    canvas->Clear();
    module.Render(canvas->shared(), call.frameData, frame);
    canvas->FinishFrame();
}

}  // namespace morvane::host
