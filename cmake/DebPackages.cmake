# Debian packages, one for each install component, made by `cpack -G DEB`
# in a build configured for the prefix /usr (tools/build-debs does both):
#
#   libqelt1      libs    the shared libraries, and the private SQLite they load
#   libqelt-dev   dev     headers, the CMake package, qelt.pc, the schema
#   qelt          tool    the command-line tool
#   python3-qelt  python  the Python module, made only when the build has it
#
# Included last, so that every component installed above is packaged.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(QELT_DEB_MAINTAINER "qelt developers <qelt-devel@example.org>" CACHE STRING
    "Maintainer field of the Debian packages; a distributor sets its own")

# Only components with something to install: a build without the Python
# module has no "python" component, and so no python3-qelt.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)

set(qelt_deb_names_libs libqelt${PROJECT_VERSION_MAJOR})
set(qelt_deb_names_dev libqelt-dev)
set(qelt_deb_names_tool qelt)
set(qelt_deb_names_python python3-qelt)

set(CPACK_PACKAGE_NAME qelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QELT_DEB_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE qelt)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# Dependencies on Debian's packages come from the binaries. dpkg-shlibdeps
# finds this project's own libraries in the build folder; the packages
# that hold them are named below, at this exact version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(target qelt qeltdb qelt_sqlite)
  if(TARGET ${target})
    get_target_property(dir ${target} BINARY_DIR)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
  endif()
endforeach()
list(REMOVE_DUPLICATES CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS libs)
set(CPACK_COMPONENT_TOOL_DEPENDS libs)
set(CPACK_COMPONENT_PYTHON_DEPENDS libs)

# A description's first line is its synopsis; CPack indents the rest and
# turns an empty line into Debian's paragraph break. No summary of the
# whole project goes first: each package has its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(qelt_deb_about "The qelt libraries look up the wording of the fault codes that vehicle ECUs
report in a fault database, an SQLite file or a PostgreSQL server: label,
status, type, help text and address code.")
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBS_DESCRIPTION "fault-code wording for diagnostic applications
${qelt_deb_about}

This package holds the shared libraries: libqelt (the C functions and the
classes UnDefaut and InfosDefauts) and libqeltdb (the database layer).")
# The libraries' shlibs file, and the trigger that updates the loader's cache.
# A program built against this version runs with any later one of the same
# SONAME. The private SQLite has no SONAME version and no shlibs line (CPack
# warns): nothing outside these packages links it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/deb/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/triggers)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "fault-code wording for diagnostic applications - development files
${qelt_deb_about}

This package holds what building against them needs: the headers, the
CMake package (find_package(qelt)), the pkg-config file qelt.pc and the
SQL schema of a fault database.")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "look fault codes up and make fault databases
The qelt tool looks the fault codes of a vehicle ECU up in a fault database,
an SQLite file or a PostgreSQL server, and prints their wording as a table
or as JSON. It also makes fault databases from CSV and ODX files.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "fault-code wording for diagnostic applications - Python module
${qelt_deb_about}

This package holds the Python 3 module qelt, which wraps them.")
if(python IN_LIST CPACK_COMPONENTS_ALL)
  # The module is built for one Python version, the one found here.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  math(EXPR qelt_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${qelt_python_next})")
endif()

# Each package's copyright and changelog, in the folder Debian's policy
# names. Left out of a plain `cmake --install`, which has no packages.
string(TIMESTAMP QELT_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/deb/changelog.in ${PROJECT_BINARY_DIR}/deb/changelog @ONLY)
find_program(QELT_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/deb/changelog.gz
  COMMAND ${QELT_GZIP} -9nkf ${PROJECT_BINARY_DIR}/deb/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog
  VERBATIM)
add_custom_target(qelt_deb_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog.gz)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  # A file installed by no package, or by one without a name, is a mistake
  # better seen here than in a package that lacks the file.
  if(NOT DEFINED qelt_deb_names_${component})
    message(FATAL_ERROR "Install component \"${component}\" has no Debian package: give the install rule "
                        "one of the components of cmake/Packaging.cmake, or name its package in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${qelt_deb_names_${component}})
  install(FILES cmake/deb/copyright ${PROJECT_BINARY_DIR}/deb/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${qelt_deb_names_${component}}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# Read by cpack, which makes packages for the prefix /usr whatever the build
# was configured for: a build for another prefix would put the libraries
# outside Debian's multiarch folder and give the run paths another layout.
configure_file(cmake/deb/CPackOptions.cmake.in ${PROJECT_BINARY_DIR}/deb/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/deb/CPackOptions.cmake)

include(CPack)
