# What `cmake --install` puts in the prefix: headers, both libraries, the
# schema, a CMake package (find_package(qelt) gives qelt::qelt and
# qelt::qeltdb) and the pkg-config file qelt.pc. The tool installs itself
# from cli/.
include(CMakePackageConfigHelpers)

# The lookup library finds the database layer next to itself.
set_target_properties(qelt PROPERTIES INSTALL_RPATH "$ORIGIN")

set(QELT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelt)

install(TARGETS qelt qeltdb EXPORT qeltTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The SQLite that the database layer was built with, when it is a library of its own.
if(TARGET qelt_sqlite AND NOT MINGW)
  install(TARGETS qelt_sqlite EXPORT qeltTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(qeltdb PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(FILES
  api/qelt.h
  api/qelt_export.h
  defauts/UnDefaut.h
  defauts/InfosDefauts.h
  defauts/DtcCode.h
  db/CDataBase.h
  db/CTable.h
  db/qeltdb_export.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelt)
install(FILES sql/schema.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/qelt)

install(EXPORT qeltTargets NAMESPACE qelt:: DESTINATION ${QELT_CMAKE_DIR})
configure_package_config_file(cmake/qeltConfig.cmake.in ${PROJECT_BINARY_DIR}/qeltConfig.cmake
  INSTALL_DESTINATION ${QELT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qeltConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qeltConfig.cmake ${PROJECT_BINARY_DIR}/qeltConfigVersion.cmake
  DESTINATION ${QELT_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so any --prefix works.
file(RELATIVE_PATH QELT_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QELT_PC_TO_PREFIX ${QELT_PC_TO_PREFIX})
configure_file(cmake/qelt.pc.in ${PROJECT_BINARY_DIR}/qelt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
