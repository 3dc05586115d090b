# Installs the build into a scratch prefix and checks that everything the
# package must carry is there. Run with -DBUILD_DIR=<build folder>.
set(prefix "${BUILD_DIR}/packaging-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  bin/tellaro
  bin/tellaro-service
  share/applications/tellaro.desktop
  share/metainfo/org.tellaro.Tellaro.metainfo.xml
  share/man/man1/tellaro.1.gz
  share/man/man1/tellaro-service.1.gz
  share/doc/tellaro/copyright
  share/doc/tellaro-service/copyright
  share/icons/hicolor/scalable/apps/tellaro.svg)
foreach(size 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/tellaro.png)
endforeach()

set(missing "")
foreach(file ${expected})
  if(NOT EXISTS "${prefix}/${file}")
    list(APPEND missing ${file})
  endif()
endforeach()
file(REMOVE_RECURSE "${prefix}")
if(missing)
  message(FATAL_ERROR "missing from the install tree: ${missing}")
endif()
