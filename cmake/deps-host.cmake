# zlib and minizip on Linux: Debian's libminizip-dev and zlib1g-dev.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(ZLIB REQUIRED)
add_library(zipstub_unzip INTERFACE)
target_link_libraries(zipstub_unzip INTERFACE PkgConfig::MINIZIP ZLIB::ZLIB)
add_library(zipstub_zip INTERFACE)
target_link_libraries(zipstub_zip INTERFACE PkgConfig::MINIZIP ZLIB::ZLIB)
