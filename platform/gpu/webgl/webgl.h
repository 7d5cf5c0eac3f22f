#pragma once
// What the browser build's graphics layer tells its host beyond the Direct3D calls.

namespace lv::webgl {
// Why the last device creation failed ("" when none has): no WebGL2, or the extensions the
// engine needs (float render targets, filtering and blending) missing, named.
const char* lastDeviceError();
}  // namespace lv::webgl
