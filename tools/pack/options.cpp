#include "tools/pack/options.h"

namespace pack {

const char* UsageText() {
  return "Usage: zipstub-pack [--stub STUB] [--start PATH] [--store] [--oem-codepage N]\n"
         "                    [--icon ICO] [--version-string NAME=VALUE]...\n"
         "                    [--file-version A.B.C.D] [-j N]\n"
         "                    -o OUT INPUT...\n"
         "       zipstub-pack --list [--json] [--oem-codepage N] PACKED\n"
         "       zipstub-pack --verify [--oem-codepage N] PACKED\n"
         "       zipstub-pack --extract [--oem-codepage N] PACKED DIR\n"
         "\n"
         "Writes OUT: the stub STUB, then a ZIP archive of the INPUTs, then the\n"
         "archive's length in 4 bytes (little-endian). A file INPUT goes in under its\n"
         "own name; a directory INPUT with its contents, relative to it. The stub is\n"
         "copied byte for byte unless --icon, --version-string or --file-version\n"
         "rebuild its resources (Windows stubs only; code, imports, manifest and the\n"
         "version resource's language stay as built).\n"
         "\n"
         "  --stub STUB          the launcher executable to put in front, any of ours\n"
         "                       (the Linux launcher too). Without it, the Windows\n"
         "                       stub beside the packer: as installed,\n"
         "                       PREFIX/share/zipstub/launcher.exe for\n"
         "                       PREFIX/bin/zipstub-pack; in this source tree,\n"
         "                       build/win32/bin/launcher.exe for build/PRESET/bin\n"
         "  --start PATH         write ProgStart.name, naming the packed file to start\n"
         "                       (relative to the package; '/' or '\\' between names).\n"
         "                       Without it the launcher starts the packed file that\n"
         "                       bears its own file name.\n"
         "  --store              store the files uncompressed (default: Deflate by\n"
         "                       libdeflate, level 10, 9 for pieces under 4 KiB; a\n"
         "                       file of up to 4 MiB that it would not make smaller\n"
         "                       is stored)\n"
         "  -j, --jobs N         read and compress on N threads, 1 to 32 (default: one\n"
         "                       per processor, at most 32). OUT is the same for every N\n"
         "  --oem-codepage N     code page of the entry names, the OEM code page of\n"
         "                       the machines that run OUT (default 866)\n"
         "  --icon ICO           the icon OUT shows: every image of the icon file ICO\n"
         "                       (bitmaps or PNG, any sizes and depths) in place of\n"
         "                       the stub's icon\n"
         "  --version-string NAME=VALUE\n"
         "                       sets (or adds) the string NAME of OUT's version\n"
         "                       resource: CompanyName, FileDescription, FileVersion,\n"
         "                       InternalName, LegalCopyright, OriginalFilename,\n"
         "                       ProductName, ProductVersion or any other; repeatable\n"
         "  --file-version A.B.C.D\n"
         "                       OUT's fixed file and product version, and its\n"
         "                       FileVersion and ProductVersion strings unless given\n"
         "  -o, --output OUT     the packed file to write\n"
         "  -h, --help           show this text\n"
         "\n"
         "Memory: at most 16 MiB, 27 MiB per thread and 3 KiB per entry (0.5 KiB for\n"
         "short names), whatever the sizes of the files: a file over 4 MiB is\n"
         "compressed in pieces of 4 MiB that make one Deflate stream.\n"
         "\n"
         "Looking inside a packed file (made by any version of this packer, or a ZIP\n"
         "archive of another tool appended to the stub); nothing is run:\n"
         "  --list PACKED        the layout (the stub with its icon and version\n"
         "                       strings, archive, trailer, signature), the rules\n"
         "                       of the launcher in front (Windows' for a PE stub,\n"
         "                       the Linux launcher's for an ELF one), one row per\n"
         "                       entry with its name as that launcher writes it\n"
         "                       (from OEM code page N, default 866, or from UTF-8\n"
         "                       where the entry says so, into the ANSI code page\n"
         "                       that goes with N, with Windows' best fit), sizes,\n"
         "                       method, time, attributes and CRC-32, and the\n"
         "                       program it starts\n"
         "  --json               with --list: the same as one JSON document\n"
         "  --verify PACKED      whether the launcher runs PACKED exactly as packed:\n"
         "                       every entry's data read and checked, the launcher's\n"
         "                       own name rules, the program to start, the layout\n"
         "                       (the end record within the last 65,535 bytes, also\n"
         "                       behind a signature; below 2 GiB; no ZIP64; the\n"
         "                       entry count). One line per problem, exit 1; lines\n"
         "                       starting \"warning:\" do not fail it\n"
         "  --extract PACKED DIR writes the entries into DIR (new or empty) as the\n"
         "                       launcher would: the same refusals, names, files'\n"
         "                       times to the minute and attributes (a directory\n"
         "                       gets neither). When an entry fails,\n"
         "                       everything written is removed again, and so are\n"
         "                       the directories made for DIR\n"
         "\n"
         "Signing: sign the packed file, never the stub, and as the last step. The\n"
         "signature goes behind the archive; the launcher still finds the archive\n"
         "while the signature block (with its padding) takes at most 65,509 bytes.\n"
         "\n"
         "Refused, as the launcher could not read them: names that Windows or code\n"
         "page N cannot hold, or longer than 499 bytes; two inputs that give one\n"
         "entry name (without regard to case); more than 65,535 entries; a file of\n"
         "4 GiB - 1 bytes or more; a packed file of 2 GiB or more.\n"
         "\n"
         "Refused before anything is written, as packing would harm what it is\n"
         "given: an OUT that is the stub, an INPUT, or inside an INPUT directory\n"
         "(compared as files, whatever the spelling: '..', links, hard links, case\n"
         "on Windows), or that is a directory, FIFO, socket or device; a STUB that\n"
         "is no whole PE or ELF image, or is already a packed file. An OUT that is\n"
         "a symbolic link is written through: the link stays, the file it names\n"
         "is replaced whole.\n"
         "\n"
         "Names from a package or the file system are printed with control\n"
         "characters and bytes that are no text as \\xHH (ESC as \\x1b), and a\n"
         "backslash before x and two hex digits as \\x5c; --json keeps JSON's own\n"
         "escapes.\n"
         "\n"
         "Exit status: 0 when OUT was written (or PACKED passed), 1 when packing\n"
         "failed (nothing is written) or PACKED has a problem, 2 for a wrong\n"
         "command line.\n";
}

namespace {

// "--name=value" or "--name value"; -o also as "-oOUT".
bool TakeValue(const std::vector<std::string>& args, size_t* i, const std::string& inlineValue,
               bool hasInline, std::string* value, std::string* error) {
  if (hasInline) {
    *value = inlineValue;
    return true;
  }
  if (*i + 1 >= args.size()) {
    *error = "option " + args[*i] + " needs a value";
    return false;
  }
  *value = args[++*i];
  return true;
}

// A decimal number from 1 to most, in no more digits than most has.
bool ParseCount(const std::string& text, unsigned most, unsigned* out) {
  if (text.empty() || text.size() > std::to_string(most).size()) return false;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > most) return false;
  *out = v;
  return true;
}

// 1 to 32: beyond that a 32-bit packer would run out of address space.
bool ParseJobs(const std::string& text, unsigned* jobs) { return ParseCount(text, 32, jobs); }

bool ParseCodePage(const std::string& text, unsigned* codePage) { return ParseCount(text, 65535, codePage); }

// The modes that look inside a packed file take PACKED (and DIR) and none of packing's options.
ParseResult CheckViewOptions(const Options& options, bool packingOptions, std::string* error) {
  const char* mode = options.mode == Mode::kList ? "--list" : options.mode == Mode::kVerify ? "--verify" : "--extract";
  const size_t wanted = options.mode == Mode::kExtract ? 2 : 1;
  if (packingOptions) {
    *error = std::string(mode) +
             " takes none of --stub, --start, --store, --icon, --version-string, --file-version, -j and -o";
    return ParseResult::kUsageError;
  }
  if (options.json && options.mode != Mode::kList) {
    *error = "--json goes with --list";
    return ParseResult::kUsageError;
  }
  if (options.inputs.size() != wanted || options.inputs[0].empty() || (wanted == 2 && options.inputs[1].empty())) {
    *error = std::string(mode) + (wanted == 2 ? " wants PACKED and DIR" : " wants one PACKED file");
    return ParseResult::kUsageError;
  }
  return ParseResult::kRun;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options();
  bool seenStub = false, seenOutput = false, seenStore = false, seenCodePage = false;
  bool seenMode = false, seenJson = false, seenIcon = false, seenJobs = false;
  bool onlyInputs = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyInputs || a.empty() || a[0] != '-' || a == "-") {
      options->inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyInputs = true;
      continue;
    }
    if (a == "-h" || a == "--help") return ParseResult::kHelp;
    std::string name = a, inlineValue;
    bool hasInline = false;
    if (a.compare(0, 2, "--") == 0) {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        inlineValue = a.substr(eq + 1);
        hasInline = true;
      }
    } else if ((a.compare(0, 2, "-o") == 0 || a.compare(0, 2, "-j") == 0) && a.size() > 2) {
      name = a.substr(0, 2);
      inlineValue = a.substr(2);
      hasInline = true;
    }
    auto once = [&](bool* seen) {
      if (*seen) *error = "option " + name + " given twice";
      bool first = !*seen;
      *seen = true;
      return first;
    };
    if (name == "--stub") {
      if (!once(&seenStub) || !TakeValue(args, &i, inlineValue, hasInline, &options->stub, error))
        return ParseResult::kUsageError;
    } else if (name == "--start") {
      if (!once(&options->hasStart) ||
          !TakeValue(args, &i, inlineValue, hasInline, &options->start, error))
        return ParseResult::kUsageError;
    } else if (name == "-o" || name == "--output") {
      if (!once(&seenOutput) || !TakeValue(args, &i, inlineValue, hasInline, &options->output, error))
        return ParseResult::kUsageError;
    } else if (name == "--icon") {
      if (!once(&seenIcon) || !TakeValue(args, &i, inlineValue, hasInline, &options->icon, error))
        return ParseResult::kUsageError;
      if (options->icon.empty()) {
        *error = "--icon wants an icon file (.ico)";
        return ParseResult::kUsageError;
      }
    } else if (name == "--version-string") {
      std::string text, key, value;
      if (!TakeValue(args, &i, inlineValue, hasInline, &text, error) ||
          !ParseVersionString(text, &key, &value, error))
        return ParseResult::kUsageError;
      for (const auto& given : options->version.strings)
        if (SameVersionKey(given.first, key)) {
          *error = "--version-string " + key + " given twice";
          return ParseResult::kUsageError;
        }
      options->version.strings.push_back({key, value});
    } else if (name == "--file-version") {
      std::string text;
      if (!once(&options->version.hasFileVersion) || !TakeValue(args, &i, inlineValue, hasInline, &text, error))
        return ParseResult::kUsageError;
      if (!ParseFileVersion(text, options->version.fileVersion)) {
        *error = "--file-version wants four numbers of 0 to 65535 such as 1.2.0.15, not '" + text + "'";
        return ParseResult::kUsageError;
      }
    } else if (name == "--oem-codepage") {
      std::string text;
      if (!once(&seenCodePage) || !TakeValue(args, &i, inlineValue, hasInline, &text, error))
        return ParseResult::kUsageError;
      if (!ParseCodePage(text, &options->oemCodePage)) {
        *error = "--oem-codepage wants a code page number such as 866, not '" + text + "'";
        return ParseResult::kUsageError;
      }
    } else if (name == "-j" || name == "--jobs") {
      std::string text;
      if (!once(&seenJobs) || !TakeValue(args, &i, inlineValue, hasInline, &text, error))
        return ParseResult::kUsageError;
      if (!ParseJobs(text, &options->jobs)) {
        *error = name + " wants a number of threads from 1 to 32, not '" + text + "'";
        return ParseResult::kUsageError;
      }
    } else if ((name == "--list" || name == "--verify" || name == "--extract") && !hasInline) {
      if (seenMode) {
        *error = "give one of --list, --verify and --extract";
        return ParseResult::kUsageError;
      }
      seenMode = true;
      options->mode = name == "--list" ? Mode::kList : name == "--verify" ? Mode::kVerify : Mode::kExtract;
    } else if (name == "--json" && !hasInline) {
      if (!once(&seenJson)) return ParseResult::kUsageError;
      options->json = true;
    } else if (name == "--store" && !hasInline) {
      if (!once(&seenStore)) return ParseResult::kUsageError;
      options->store = true;
    } else {
      *error = "unknown option " + a;
      return ParseResult::kUsageError;
    }
  }
  if (options->mode != Mode::kPack) return CheckViewOptions(*options, seenStub || seenOutput ||
                                                             options->hasStart || seenStore || seenIcon ||
                                                             options->version.any() || seenJobs, error);
  if (seenJson) {
    *error = "--json goes with --list";
    return ParseResult::kUsageError;
  }
  // Without --stub the packer looks for the installed one
  // (tools/pack/write/stub_search.h).
  if (seenStub && options->stub.empty()) {
    *error = "--stub wants a file name";
    return ParseResult::kUsageError;
  }
  if (!seenOutput || options->output.empty()) {
    *error = "missing -o OUT";
    return ParseResult::kUsageError;
  }
  if (options->inputs.empty()) {
    *error = "no INPUT to pack";
    return ParseResult::kUsageError;
  }
  return ParseResult::kRun;
}

}  // namespace pack
