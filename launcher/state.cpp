#include "launcher/state.h"

namespace {
LauncherState* g_state = nullptr;
}  // namespace

void SetLauncherState(LauncherState* state) { g_state = state; }

// Set by LauncherMain (and by tests) before anything asks.
LauncherState& Launcher() { return *g_state; }
