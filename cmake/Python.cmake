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
# A sanitizer build's module would need the sanitizer's runtime loaded before the interpreter.
if(Python3_FOUND AND pybind11_FOUND AND NOT QELT_SANITIZE)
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
