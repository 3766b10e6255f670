# What the client library, the import library and the tool need beyond the
# library itself, found once for the three folders.
if(CMAKE_CROSSCOMPILING)
  include(${PROJECT_SOURCE_DIR}/cmake/CrossToolDeps.cmake)
else()
  find_package(CLI11 CONFIG REQUIRED)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  find_path(CSV_INCLUDE_DIR csv.h REQUIRED)
  find_library(CSV_LIBRARY csv REQUIRED)
endif()
# ODX documents and PDX archives need libxml2 and libzip, which the Windows
# cross build does not build: there the import takes CSV files only.
if(CMAKE_CROSSCOMPILING)
  option(QELT_WITH_ODX "Import ODX and PDX files (libxml2, libzip)" OFF)
else()
  option(QELT_WITH_ODX "Import ODX and PDX files (libxml2, libzip)" ON)
endif()
if(QELT_WITH_ODX)
  find_package(LibXml2 REQUIRED)
  find_package(PkgConfig REQUIRED)
  # Global: the tests make PDX archives with it.
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
endif()
# Character widths and code points of the texts the tool shows.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET GLOBAL libutf8proc)
  add_library(qelt_utf8proc ALIAS PkgConfig::UTF8PROC)
endif()
