// Which entry names may be written below the destination. A name comes from
// the package, that is from outside; it must not lead out of the destination
// or onto a device.
#pragma once

// Nonzero when the name, already converted to the ANSI code page with '/'
// turned into '\' and any drive part dropped, may be used as a path below the
// destination. Refused: a component that Windows reads as a step up (only
// dots and spaces, two dots or more: "..", "...", ". .", ".. "), a component
// with ':' (a drive, or a stream of the file before it), and a component that
// names a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$,
// CONOUT$; any case, with or without an extension).
int EntryNameIsSafe(const char* convertedName);
