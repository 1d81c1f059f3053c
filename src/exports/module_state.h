// The scoped switch to the library's own module state that the load exports
// take for their whole call. This build has no class-library module state to
// switch, so the guard does nothing; it marks where the switch belongs.
#ifndef TORVANE_EXPORTS_MODULE_STATE_H_
#define TORVANE_EXPORTS_MODULE_STATE_H_

namespace torvane::exports {

class ScopedModuleState {
 public:
  ScopedModuleState() = default;
  ScopedModuleState(const ScopedModuleState&) = delete;
  ScopedModuleState& operator=(const ScopedModuleState&) = delete;
};

}  // namespace torvane::exports

#endif  // TORVANE_EXPORTS_MODULE_STATE_H_
