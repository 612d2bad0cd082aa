// The work directory.
#pragma once
#include "runtime/text.h"

// temp directory + "$NokTemp" + number + "$" + "\", freshly created; empty
// when 10,000 tries failed.
String CreateWorkDirectory();
