# What the qelt tool needs beyond the library, for a cross build: the
# header-only argument and JSON libraries from the host, and the CSV and
# character table libraries compiled from their sources (QELT_CSV_SOURCE_DIR,
# holding libcsv.c and csv.h; QELT_UTF8PROC_SOURCE_DIR).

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

# A static library compiled from the files of a source package, in the
# folder that the cache variable `variable` names; the first file is compiled.
function(qelt_library_from_source target variable)
  set(${variable} "" CACHE PATH "Folder holding ${ARGN}, for cross builds")
  foreach(file ${ARGN})
    if(NOT EXISTS ${${variable}}/${file})
      message(FATAL_ERROR "${variable} must name a folder holding ${ARGN}")
    endif()
  endforeach()
  list(GET ARGN 0 source)
  add_library(${target} STATIC ${${variable}}/${source})
  target_include_directories(${target} SYSTEM PUBLIC ${${variable}})
endfunction()

qelt_library_from_source(qelt_libcsv QELT_CSV_SOURCE_DIR libcsv.c csv.h)
set(CSV_INCLUDE_DIR ${QELT_CSV_SOURCE_DIR})
set(CSV_LIBRARY qelt_libcsv)

# The character tables (QELT_UTF8PROC_SOURCE_DIR), linked in, not imported from a DLL.
qelt_library_from_source(qelt_utf8proc QELT_UTF8PROC_SOURCE_DIR utf8proc.c utf8proc_data.c utf8proc.h)
target_compile_definitions(qelt_utf8proc PUBLIC UTF8PROC_STATIC)
