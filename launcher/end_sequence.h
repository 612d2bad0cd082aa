// The common end of every path through the launcher: open files closed, the
// main private heap destroyed, exit code 0.
#pragma once

[[noreturn]] void EndSequence();
