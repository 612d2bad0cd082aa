// ============================================================================
// The work directory: a fresh directory under the user's temporary directory
// whose name is drawn at random. The directory is new, so removing it at the
// end touches nothing that was there before the launcher ran.
// ============================================================================
#include "launcher/workdir.h"

#include "launcher/owner_access.h"
#include "launcher/random.h"
#include "platform/platform.h"
#include "runtime/paths.h"

// ---- The work directory ----------------------------------------------------------
namespace {
constexpr int kMaxTries = 10000;
constexpr uint32_t kLargestNumber = 1000000;
// What the longest name adds to the temporary directory, with what the
// removal appends to search it: "$NokTemp1000000$" "\" "*.*".
constexpr size_t kLongestTail = 16 + 1 + 3;
}  // namespace

String CreateWorkDirectory() {
  String temp = GetTempDirectory();
  // Without a temporary directory the names would be relative, and the
  // package would land in whatever the current directory is. Nor may the
  // work directory lie deeper than the removal can search.
  if (temp.empty() || temp.length() + kLongestTail > MAX_PATH - 1) return String();
  // Its user's alone on Windows, where the system can say who that is.
  OwnerOnlyAccess access;
  SECURITY_ATTRIBUTES* security = MakeOwnerOnlyAccess(&access) ? &access.attributes : nullptr;
  String prefix = temp + "$NokTemp";
  for (int count = 0;;) {
    String candidate = prefix + TextDecimal(RandomNumber(kLargestNumber)) + "$";
    if (++count > kMaxTries) return String();
    // Taken by anything at all, a file included, counts as a failed try, and
    // so does a name that another launcher creates in between: creating
    // fails for a name that exists, so only a directory made here is used.
    if (QueryFileSize(candidate.c_str()) == kNoSuchPath && MakeDirectory(candidate.c_str(), security))
      return candidate + "\\";
  }
}
