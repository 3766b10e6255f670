# What the qelt tool needs beyond the library, for a cross build: the
# header-only argument and JSON libraries from the host, and the CSV library
# compiled from its source (QELT_CSV_SOURCE_DIR, holding libcsv.c and csv.h).

# The host's header folders are linked one by one, never /usr/include whole,
# whose C library headers are not the target's.
set(qelt_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${qelt_host_headers})
foreach(folder CLI nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run tools/install-deps")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${qelt_host_headers}/${folder} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${qelt_host_headers}
                      INTERFACE_INCLUDE_DIRECTORIES ${qelt_host_headers})

set(QELT_CSV_SOURCE_DIR "" CACHE PATH "Folder holding libcsv.c and csv.h, for cross builds")
if(NOT EXISTS ${QELT_CSV_SOURCE_DIR}/libcsv.c)
  message(FATAL_ERROR "QELT_CSV_SOURCE_DIR must name a folder holding libcsv.c and csv.h")
endif()
add_library(qelt_libcsv STATIC ${QELT_CSV_SOURCE_DIR}/libcsv.c)
target_include_directories(qelt_libcsv SYSTEM PUBLIC ${QELT_CSV_SOURCE_DIR})
set(CSV_INCLUDE_DIR ${QELT_CSV_SOURCE_DIR})
set(CSV_LIBRARY qelt_libcsv)
