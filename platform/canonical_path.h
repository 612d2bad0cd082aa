// Windows' rules for the canonical form of a path, as GetFullPathNameA
// applies them, on the components of a path: the stand-in's
// GetFullPathNameA and the packer's judgement of stored names follow the
// same rules. Pure; it sits beside the platform seam because the stand-in
// below it and the packer beside it both use it.
#pragma once
#include <string>
#include <vector>

// Appends to parts the canonical components of path: '/' and '\' both
// separate and runs of them count as one; "." components go; ".." takes the
// component before it away; a component that ends in a single dot loses it
// ("b." is "b", "b.." stays); the last one, unless a separator follows it,
// loses all its trailing dots and spaces; a component left empty goes.
// False when a ".." found no component of path (nor of those parts held
// before) to take away: the path climbs above where it starts.
bool AppendCanonicalComponents(const std::string& path, std::vector<std::string>* parts);
