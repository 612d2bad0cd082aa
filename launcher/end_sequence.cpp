#include "launcher/end_sequence.h"

#include "platform/platform.h"
#include "runtime/files.h"
#include "runtime/heap.h"

void EndSequence() {
  CloseAllFiles();
  HeapShutdown();
  // COM is left initialised: the process ends here anyway.
  ExitProcess(0);
}
