# tellaro_own_headers(target [SUBFOLDERS dir...] [HEADERS file.h...] [EXCLUDE file.h...])
# Gives `target` an include directory of its own in the build tree that holds
# links to the headers of the folder it is defined in, under that folder's path
# from the source root ("ui/kit/list.h"), instead of the whole source root. A
# target then reaches only its own headers and those of the targets it links,
# so an include across the layers fails to compile. Subfolders are left out
# (most are targets of their own) unless named in SUBFOLDERS; HEADERS names the
# headers when the folder is shared with another target, EXCLUDE leaves the
# other target's headers out.
function(tellaro_own_headers target)
  cmake_parse_arguments(O "" "" "SUBFOLDERS;HEADERS;EXCLUDE" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(O_HEADERS)
    set(headers ${O_HEADERS})
  else()
    set(patterns *.h)
    foreach(sub ${O_SUBFOLDERS})
      list(APPEND patterns ${sub}/*.h)
    endforeach()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${patterns})
    list(REMOVE_ITEM headers ${O_EXCLUDE})
  endif()
  set(root ${PROJECT_BINARY_DIR}/own_headers/${target})
  # Rebuilt at every configure so that a removed or moved header leaves no link behind.
  file(REMOVE_RECURSE ${root})
  foreach(header ${headers})
    get_filename_component(dir ${root}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
