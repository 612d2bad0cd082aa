// Extraction of the package archive appended to the launcher's own file.
#pragma once

// Creates the work directory (recorded in the launcher state) and writes every
// entry of the package into it. 1 when the archive was opened and every entry
// extracted; 0 when there is no work directory, the archive cannot be opened,
// or an entry failed.
int ExtractPackage();
