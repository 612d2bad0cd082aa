# zlib and minizip for the Windows build, compiled from Debian's zlib source
# package (fetched by scripts/setup into .cache/deps/zlib). Never Debian's mingw
# libz: linking it pulls libz.dll.a, and the stub would then need zlib1.dll.
set(ZIPSTUB_ZLIB_SOURCE "${CMAKE_SOURCE_DIR}/.cache/deps/zlib" CACHE PATH
    "Unpacked zlib source package (scripts/setup fetches it)")
if(NOT EXISTS "${ZIPSTUB_ZLIB_SOURCE}/contrib/minizip/unzip.c")
  message(FATAL_ERROR "zlib sources missing in ${ZIPSTUB_ZLIB_SOURCE}: run scripts/setup")
endif()
set(_z "${ZIPSTUB_ZLIB_SOURCE}")
set(_mz "${_z}/contrib/minizip")
# Small and without unwind tables: .eh_frame would keep every function alive
# past --gc-sections.
# For the 386, as the stub (ZIPSTUB_STUB_ARCH, set before this file is read).
set(_small -Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables
    -mpreferred-stack-boundary=2 -flto -ffat-lto-objects ${ZIPSTUB_STUB_ARCH})

# Inflate only: all the stub needs. Adler-32 is a plain one of ours (see
# package/adler32_compact.c): raw Deflate data never asks for it.
add_library(zs_zlib_inflate STATIC
  ${_z}/inflate.c ${_z}/inftrees.c ${_z}/inffast.c
  ${CMAKE_SOURCE_DIR}/package/adler32_compact.c ${_z}/crc32.c ${_z}/zutil.c)
target_include_directories(zs_zlib_inflate SYSTEM PUBLIC ${_z})
# No -fdata-sections here: with it mingw puts zero-filled statics (the fixed
# tables built at run time) into .data, where they take room in the file.
target_compile_options(zs_zlib_inflate PRIVATE -Os -ffunction-sections
  -fno-asynchronous-unwind-tables -fno-unwind-tables -mpreferred-stack-boundary=2
  -flto -ffat-lto-objects ${ZIPSTUB_STUB_ARCH} -w)
# minizip inflates raw Deflate data: no gzip wrapper is ever met (NO_GZIP).
# The fixed Huffman tables (BUILDFIXED) and the CRC-32 tables, braided four
# bytes at a time (DYNAMIC_CRC_TABLE), are built on first use into .bss
# instead of stored in the file. CRC-32 and the inner inflate loop, where the
# time goes, are compiled for speed: together 0.9 KiB of the stub's budget.
target_compile_definitions(zs_zlib_inflate PRIVATE NO_GZIP BUILDFIXED DYNAMIC_CRC_TABLE)
set_source_files_properties(${_z}/crc32.c ${_z}/inffast.c PROPERTIES COMPILE_OPTIONS -O2)
# inflate()'s switch over its modes goes by comparisons instead of a table of
# 31 addresses, each of which would take a base relocation: 96 bytes more
# code, 64 bytes less .reloc. The switch runs a few times a block; a block's
# bytes come from inflate_fast. (The packer's zlib keeps its table.)
set_source_files_properties(${_z}/inflate.c PROPERTIES COMPILE_OPTIONS
  $<$<STREQUAL:$<TARGET_PROPERTY:NAME>,zs_zlib_inflate>:-fno-jump-tables>)
# No C run-time library named here: the stub brings the few functions zlib
# and minizip call (platform/win32/c_runtime.cpp), other programs have their
# toolchain's.

# The whole library, with deflate, for the packer.
add_library(zs_zlib STATIC
  ${_z}/inflate.c ${_z}/inftrees.c ${_z}/inffast.c ${_z}/adler32.c ${_z}/crc32.c
  ${_z}/zutil.c ${_z}/deflate.c ${_z}/trees.c ${_z}/compress.c ${_z}/uncompr.c)
target_include_directories(zs_zlib SYSTEM PUBLIC ${_z})
target_compile_options(zs_zlib PRIVATE -O2 -w)

# No decryption. minizip's default file functions, which unzip.c takes when
# it is given none, are the launcher's (ArchiveDefaultFileFunctions,
# package/archive_file.cpp), not ioapi.c's over the C library's files: the
# stub brings no C library file calls. The launcher always gives its own
# (ArchiveFileFunctions), so the defaults open nothing. ioapi.c, built on its
# own, still gives unzip.c its helpers.
add_library(zs_minizip_ioapi STATIC ${_mz}/ioapi.c)
target_include_directories(zs_minizip_ioapi SYSTEM PUBLIC ${_mz})
target_compile_definitions(zs_minizip_ioapi PUBLIC USE_FILE32API NOUNCRYPT)
target_compile_options(zs_minizip_ioapi PRIVATE ${_small} -w)
target_link_libraries(zs_minizip_ioapi PUBLIC zs_zlib_inflate)
add_library(zs_minizip_unzip STATIC ${_mz}/unzip.c)
target_compile_definitions(zs_minizip_unzip PRIVATE fill_fopen64_filefunc=ArchiveDefaultFileFunctions)
target_compile_options(zs_minizip_unzip PRIVATE ${_small} -w)
# zipstub_core holds ArchiveDefaultFileFunctions: the two reference each
# other, which CMake resolves by naming them twice on the link line.
target_link_libraries(zs_minizip_unzip PUBLIC zs_minizip_ioapi zs_zlib_inflate zipstub_core)

add_library(zs_minizip_zip STATIC ${_mz}/zip.c ${_mz}/unzip.c ${_mz}/ioapi.c)
target_include_directories(zs_minizip_zip SYSTEM PUBLIC ${_mz})
target_compile_definitions(zs_minizip_zip PUBLIC USE_FILE32API NOUNCRYPT NOCRYPT)
target_compile_options(zs_minizip_zip PRIVATE -O2 -w)
target_link_libraries(zs_minizip_zip PUBLIC zs_zlib)

# What the launcher code links against, under one name on both builds.
add_library(zipstub_unzip INTERFACE)
target_link_libraries(zipstub_unzip INTERFACE zs_minizip_unzip)
add_library(zipstub_zip INTERFACE)
target_link_libraries(zipstub_zip INTERFACE zs_minizip_zip)
