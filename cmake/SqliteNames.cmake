# Writes OUTPUT, the header that renames SQLite's interface for the copy this
# project compiles: one "#define sqlite3_x qelt_sqlite3_x" for every name
# that HEADER (the copy's sqlite3.h) declares SQLITE_API. With those names the
# copy neither takes a host program's SQLite calls nor gives its own to a
# SQLite that the host links. Without HEADER (the system's SQLite), OUTPUT
# renames nothing. Rewritten only when its text changes.
function(qelt_sqlite_names output header)
  set(text "/* Made by cmake/SqliteNames.cmake: include db/sqlite/qelt_sqlite3.h, not this. */\n")
  if(header)
    file(STRINGS ${header} declarations REGEX "^SQLITE_API ")
    foreach(declaration IN LISTS declarations)
      # CMake cuts a line at its semicolons: only the pieces that begin a declaration count.
      if(NOT declaration MATCHES "^SQLITE_API ")
        continue()
      endif()
      # The name is the last word before the parameters, the array bounds or the end.
      string(REGEX MATCH "^[^([;]*" head "${declaration}")
      string(REGEX MATCH "[A-Za-z0-9_]+[ \t]*$" name "${head}")
      string(STRIP "${name}" name)
      if(NOT name MATCHES "^sqlite3")
        message(FATAL_ERROR "${header}: no SQLite name in: ${declaration}")
      endif()
      string(APPEND text "#define ${name} qelt_${name}\n")
    endforeach()
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  else()
    string(APPEND text "/* The system's SQLite keeps its own names. */\n")
  endif()
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
