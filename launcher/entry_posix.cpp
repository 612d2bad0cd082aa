// The process entry on Linux: the launcher reads no arguments.
extern "C" void LauncherMain();

int main() {
  LauncherMain();
  return 0;  // not reached: LauncherMain ends the process
}
