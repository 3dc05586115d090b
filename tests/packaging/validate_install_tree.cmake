# Installs the build into a scratch prefix and runs the desktop's validators
# on what it put there: desktop-file-validate on the menu entry, appstreamcli
# on the AppStream data (offline), and groff with every warning on the
# manual pages, which must render without a word. Run with -DBUILD_DIR=<build
# folder> -DAPPSTREAMCLI=... -DDESKTOP_FILE_VALIDATE=... -DGROFF=...
# groff's warnings are read as text: they must not change with the locale.
set(ENV{LC_ALL} C)
set(prefix "${BUILD_DIR}/packaging-validate")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

function(check what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}${err}")
  endif()
  set(said "${out}${err}" PARENT_SCOPE)
endfunction()

check("desktop-file-validate" ${DESKTOP_FILE_VALIDATE} "${prefix}/share/applications/tellaro.desktop")
check("appstreamcli validate" ${APPSTREAMCLI} validate --no-net --explain
      "${prefix}/share/metainfo/org.tellaro.Tellaro.metainfo.xml")

foreach(page tellaro tellaro-service)
  set(gzipped "${prefix}/share/man/man1/${page}.1.gz")
  execute_process(COMMAND gzip -dc "${gzipped}" OUTPUT_FILE "${prefix}/${page}.1" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${gzipped} is no gzip file")
  endif()
  check("groff on ${page}.1" ${GROFF} -man -Tutf8 -ww -z "${prefix}/${page}.1")
  if(NOT said STREQUAL "")
    message(FATAL_ERROR "groff warns about ${page}.1:\n${said}")
  endif()
endforeach()
file(REMOVE_RECURSE "${prefix}")
