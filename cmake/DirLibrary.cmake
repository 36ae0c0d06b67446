# One static library per source directory, made of every .cpp in it.
# A directory that has no sources yet gives an empty interface library so the
# link line stays the same as the tree grows.
function(runshow_dir_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC motif)
  else()
    add_library(${name} INTERFACE)
  endif()
endfunction()
