# qelt.lib, the import library of qelt.dll in MSVC's format, so that programs
# built with MSVC link the C functions without making one themselves. It is
# made from qelt.def, which the DLL is linked with too; llvm-dlltool takes the
# names as undecorated C ones, imported by the name QELT_Connect as the DLL
# exports it: on 32-bit Windows the cdecl symbols _QELT_Connect and
# __imp__QELT_Connect, on 64-bit Windows (one convention, no decoration)
# QELT_Connect and __imp_QELT_Connect. Installed beside libqelt.dll.a.
find_program(QELT_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
# llvm-dlltool's name for the toolchain's architecture.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(QELT_DLLTOOL_MACHINE i386)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(QELT_DLLTOOL_MACHINE i386:x86-64)
else()
  message(FATAL_ERROR "No MSVC import library for the architecture ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(QELT_DEF_FILE ${PROJECT_SOURCE_DIR}/cmake/qelt.def)
set(QELT_MSVC_IMPORT_LIB ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/qelt.lib)
# Where it installs, under the prefix; the CMake package hands it to MSVC callers.
set(QELT_INSTALLED_MSVC_IMPORT_LIB ${CMAKE_INSTALL_LIBDIR}/qelt.lib)

target_sources(qelt PRIVATE ${QELT_DEF_FILE})
add_custom_command(OUTPUT ${QELT_MSVC_IMPORT_LIB}
                   COMMAND ${QELT_LLVM_DLLTOOL} -m ${QELT_DLLTOOL_MACHINE} -d ${QELT_DEF_FILE} -l ${QELT_MSVC_IMPORT_LIB}
                   DEPENDS ${QELT_DEF_FILE}
                   COMMENT "Making the MSVC import library qelt.lib" VERBATIM)
add_custom_target(qelt_msvc_import_lib ALL DEPENDS ${QELT_MSVC_IMPORT_LIB})
get_filename_component(qelt_msvc_import_lib_dir ${QELT_INSTALLED_MSVC_IMPORT_LIB} DIRECTORY)
install(FILES ${QELT_MSVC_IMPORT_LIB} ${QELT_DEF_FILE} DESTINATION ${qelt_msvc_import_lib_dir} COMPONENT dev)
