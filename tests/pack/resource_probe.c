/* What Windows itself reads of a packed file's icon and version resource,
   for the tests of --icon, --version-string and --file-version:

     resource_probe FILE [NAME...]

   prints, one fact a line (numbers decimal unless said, bytes in hex):
     extract COUNT W H          ExtractIconExA: the icons it counts, and the
                                size of the large one it draws
     group ENTRIES              the first RT_GROUP_ICON, through FindResource
                                of the file loaded as data
     entry W H BITS BYTES ID    each of its entries
     image ID HEX               the RT_ICON the entry names, as loaded
     chosen ID W H              the image Windows picks for 32x32 and the
                                size of the icon made from it
     fixed FILE PRODUCT         VS_FIXEDFILEINFO's versions, "A.B.C.D"
     translation LANG CP        the first pair of VarFileInfo\Translation
     string NAME =HEX|-         VerQueryValueA of each NAME in that table, in
                                the ANSI code page; "-" when it is not there
   A step that fails prints "fail STEP ERROR" and the probe goes on. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static void hex(const unsigned char* p, DWORD n) {
  DWORD i;
  for (i = 0; i < n; ++i) printf("%02x", p[i]);
}

static void icon_size(HICON icon, int* w, int* h) {
  ICONINFO info;
  BITMAP bm;
  *w = *h = 0;
  if (!GetIconInfo(icon, &info)) return;
  if (GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm)) {
    *w = bm.bmWidth;
    *h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

static LPSTR first_group;
static char first_group_name[256];

static BOOL CALLBACK take_first(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR unused) {
  (void)module; (void)type; (void)unused;
  if (IS_INTRESOURCE(name)) {
    first_group = name;
  } else {
    lstrcpynA(first_group_name, name, sizeof first_group_name);
    first_group = first_group_name;
  }
  return FALSE;
}

static const unsigned char* resource(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size) {
  HRSRC found = FindResourceA(module, name, type);
  HGLOBAL loaded;
  if (!found) return NULL;
  loaded = LoadResource(module, found);
  *size = SizeofResource(module, found);
  return loaded ? (const unsigned char*)LockResource(loaded) : NULL;
}

static void icons(const char* file) {
  HICON large = NULL;
  UINT count = ExtractIconExA(file, -1, NULL, NULL, 0);
  int w = 0, h = 0;
  HMODULE module;
  const unsigned char* group;
  DWORD size, i, entries;
  if (count > 0 && ExtractIconExA(file, 0, &large, NULL, 1) == 1 && large) {
    icon_size(large, &w, &h);
    DestroyIcon(large);
  }
  printf("extract %u %d %d\n", count, w, h);

  module = LoadLibraryExA(file, NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    printf("fail load %lu\n", GetLastError());
    return;
  }
  EnumResourceNamesA(module, RT_GROUP_ICON, take_first, 0);
  group = first_group ? resource(module, first_group, RT_GROUP_ICON, &size) : NULL;
  if (!group || size < 6) {
    printf("fail group %lu\n", GetLastError());
    FreeLibrary(module);
    return;
  }
  entries = group[4] | group[5] << 8;
  printf("group %lu\n", entries);
  for (i = 0; i < entries && 6 + 14 * (i + 1) <= size; ++i) {
    const unsigned char* e = group + 6 + 14 * i;
    WORD id = (WORD)(e[12] | e[13] << 8);
    DWORD bytes = e[8] | e[9] << 8 | e[10] << 16 | (DWORD)e[11] << 24, n = 0;
    const unsigned char* image = resource(module, MAKEINTRESOURCEA(id), (LPCSTR)RT_ICON, &n);
    printf("entry %u %u %u %lu %u\n", e[0] ? e[0] : 256, e[1] ? e[1] : 256, e[6] | e[7] << 8, bytes, id);
    printf("image %u ", id);
    if (image && n) hex(image, n);
    else printf("-");
    printf("\n");
  }
  {
    int id = LookupIconIdFromDirectoryEx((PBYTE)group, TRUE, 32, 32, LR_DEFAULTCOLOR);
    DWORD n = 0;
    const unsigned char* image = id ? resource(module, MAKEINTRESOURCEA(id), (LPCSTR)RT_ICON, &n) : NULL;
    HICON made = image ? CreateIconFromResourceEx((PBYTE)image, n, TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR) : NULL;
    w = h = 0;
    if (made) {
      icon_size(made, &w, &h);
      DestroyIcon(made);
    }
    printf("chosen %d %d %d\n", id, w, h);
  }
  FreeLibrary(module);
}

static void version(const char* file, int argc, char** argv) {
  DWORD handle = 0, size = GetFileVersionInfoSizeA(file, &handle);
  char* data;
  VS_FIXEDFILEINFO* fixed;
  WORD* translation;
  UINT n;
  char table[16];
  int i;
  if (!size) {
    printf("fail version %lu\n", GetLastError());
    return;
  }
  data = (char*)HeapAlloc(GetProcessHeap(), 0, size);
  if (!data || !GetFileVersionInfoA(file, 0, size, data)) {
    printf("fail version %lu\n", GetLastError());
    return;
  }
  if (VerQueryValueA(data, "\\", (void**)&fixed, &n) && n >= sizeof *fixed)
    printf("fixed %lu.%lu.%lu.%lu %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
           fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF, fixed->dwProductVersionMS >> 16,
           fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xFFFF);
  if (!VerQueryValueA(data, "\\VarFileInfo\\Translation", (void**)&translation, &n) || n < 4) {
    printf("fail translation\n");
    return;
  }
  printf("translation %u %u\n", translation[0], translation[1]);
  wsprintfA(table, "%04x%04x", translation[0], translation[1]);
  for (i = 0; i < argc; ++i) {
    char path[512];
    char* value;
    wsprintfA(path, "\\StringFileInfo\\%s\\%s", table, argv[i]);
    printf("string %s ", argv[i]);
    if (VerQueryValueA(data, path, (void**)&value, &n) && value) {
      printf("=");
      hex((const unsigned char*)value, lstrlenA(value));
    } else {
      printf("-");
    }
    printf("\n");
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: resource_probe FILE [NAME...]\n");
    return 2;
  }
  icons(argv[1]);
  version(argv[1], argc - 2, argv + 2);
  return 0;
}
