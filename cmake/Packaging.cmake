# What `cmake --install` puts in the prefix: headers, both libraries, the
# schema, a CMake package (find_package(qelt) gives qelt::qelt and
# qelt::qeltdb) and the pkg-config file qelt.pc. The tool installs itself
# from cli/. Each rule names the component, and so the Debian package, that
# holds it (cmake/DebPackages.cmake): "libs" what programs load at run time,
# "dev" what building against the libraries needs, "tool" the tool and
# "python" the Python module (python/).
include(CMakePackageConfigHelpers)

# The lookup library finds the database layer next to itself.
set_target_properties(qelt PROPERTIES INSTALL_RPATH "$ORIGIN")

set(QELT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelt)

install(TARGETS qelt qeltdb EXPORT qeltTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# The SQLite that the database layer was built with, when it is a library of
# its own. It exports the SQLite interface under renamed names
# (qelt_sqlite3_open...), and stays out of the linker's search path, in a
# folder of this project's own that only what links it names in its run path.
# The wheel's build (python/backend) sets a folder inside the package.
if(NOT DEFINED QELT_PRIVATE_LIBDIR)
  set(QELT_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/qelt)
endif()
set(QELT_PRIVATE_SQLITE OFF)
if(TARGET qelt_sqlite AND NOT MINGW)
  set(QELT_PRIVATE_SQLITE ON)
  install(TARGETS qelt_sqlite EXPORT qeltTargets LIBRARY DESTINATION ${QELT_PRIVATE_LIBDIR} COMPONENT libs)
endif()
# A library, program or module installed in FOLDER (under the prefix, or
# absolute) that links the private SQLite finds it from its own place,
# wherever the prefix is. Every target that links SQLite::SQLite3 and is
# installed calls this.
function(qelt_install_rpath_to_private target folder)
  if(NOT QELT_PRIVATE_SQLITE)
    return()
  endif()
  if(NOT IS_ABSOLUTE ${folder})
    set(folder ${CMAKE_INSTALL_PREFIX}/${folder})
  endif()
  file(RELATIVE_PATH to_private ${folder} ${CMAKE_INSTALL_PREFIX}/${QELT_PRIVATE_LIBDIR})
  set_property(TARGET ${target} APPEND PROPERTY INSTALL_RPATH "$ORIGIN/${to_private}")
endfunction()
qelt_install_rpath_to_private(qeltdb ${CMAKE_INSTALL_LIBDIR})
qelt_install_rpath_to_private(qelt_cli ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${QELT_PUBLIC_INCLUDE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelt COMPONENT dev
        FILES_MATCHING PATTERN "*.h")
install(FILES sql/schema.sql sql/server.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/qelt COMPONENT dev)
# The licence (MIT), beside the schema, for a plain `cmake --install`; the
# Debian packages hold it in their copyright file, which is where Debian
# looks for it, so a packaging (component) install leaves this copy out.
install(CODE "if(NOT CMAKE_INSTALL_COMPONENT)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/qelt\" TYPE FILE
       FILES \"${PROJECT_SOURCE_DIR}/LICENSE\")
endif()" COMPONENT dev)

install(EXPORT qeltTargets NAMESPACE qelt:: DESTINATION ${QELT_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/qeltConfig.cmake.in ${PROJECT_BINARY_DIR}/qeltConfig.cmake
  INSTALL_DESTINATION ${QELT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qeltConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qeltConfig.cmake ${PROJECT_BINARY_DIR}/qeltConfigVersion.cmake
  DESTINATION ${QELT_CMAKE_DIR} COMPONENT dev)

# The .pc file finds the prefix from its own place, so any --prefix works.
file(RELATIVE_PATH QELT_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QELT_PC_TO_PREFIX ${QELT_PC_TO_PREFIX})
configure_file(cmake/qelt.pc.in ${PROJECT_BINARY_DIR}/qelt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
