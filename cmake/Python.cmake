# Whether the build makes the Python module (QELT_BUILD_PYTHON), with which
# interpreter, and where it installs the module.
#
# Debian's python3 unless told otherwise (-DPython3_EXECUTABLE=...): its
# pytest runs the tests and its pybind11 builds the module, where an
# interpreter earlier on PATH (a pyenv shim, say) has neither.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
if(Python3_FOUND)
  find_package(pybind11 CONFIG QUIET)
endif()
# In a sanitizer build the module needs the sanitizer's runtime loaded
# before the interpreter, which is built without it: its tests preload it.
set(QELT_PYTHON_PRELOAD "")
if(QELT_SANITIZE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(qelt_asan_runtime libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(qelt_asan_runtime libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${qelt_asan_runtime}
                  OUTPUT_VARIABLE QELT_PYTHON_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${QELT_PYTHON_PRELOAD}" OR NOT EXISTS "${QELT_PYTHON_PRELOAD}")
    set(QELT_PYTHON_PRELOAD "")
  endif()
endif()
if(Python3_FOUND AND pybind11_FOUND AND (NOT QELT_SANITIZE OR QELT_PYTHON_PRELOAD))
  set(qelt_python_found ON)
else()
  set(qelt_python_found OFF)
endif()
option(QELT_BUILD_PYTHON "Build the qelt Python module (pybind11)" ${qelt_python_found})
if(QELT_BUILD_PYTHON AND NOT pybind11_FOUND)
  message(FATAL_ERROR "QELT_BUILD_PYTHON needs Python's headers and pybind11 (tools/install-deps installs them)")
endif()
if(QELT_BUILD_PYTHON)
  # Relative to the install prefix unless absolute; by default the
  # interpreter's own folder name under lib/python3.X (Debian's Python reads
  # lib/python3.X/dist-packages under /usr and /usr/local). A Debian package
  # sets lib/python3/dist-packages.
  get_filename_component(qelt_site_name ${Python3_SITEARCH} NAME)
  set(QELT_PYTHON_INSTALL_DIR "lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/${qelt_site_name}"
      CACHE STRING "Folder the Python module is installed in, relative to the prefix or absolute")
endif()
