# A command-line tool started once for every picture a script converts
# spends more time mapping and relocating some thirty shared libraries (each
# costing its own page faults) than reading a small picture. Such a tool is
# linked here against the static archives of the run time's libraries, with
# the C++ library inside and at a fixed address: it starts in about the time
# a netpbm program takes (some 90 page faults instead of 400). Libraries that have no archive stay shared. When the
# archives do not link together, or in a sanitizer or fuzzing build, the
# tool is linked like the other programs.
function(runshow_link_static_tool target)
  set(rs_dirs rs_core rs_lib rs_pv rs_icons rs_smo rs_text rs_zoetra)
  set(RUNSHOW_STATIC_TOOL_LINKS FALSE)
  if(NOT RUNSHOW_SANITIZE AND NOT RUNSHOW_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(RS_STATIC QUIET x11 xt xmu xext xft fontconfig freetype2 libpng libtiff-4 libjpeg sm ice)
    endif()
  endif()
  if(RS_STATIC_FOUND)
    # Motif has no pkg-config file; libSM uses libuuid without naming it.
    set(libs)
    foreach(name IN ITEMS Mrm Xm ${RS_STATIC_STATIC_LIBRARIES} uuid)
      find_library(RS_STATIC_LIB_${name} NAMES lib${name}.a)
      if(RS_STATIC_LIB_${name} AND NOT name MATCHES "^(c|m|dl|rt|pthread)$")
        list(APPEND libs ${RS_STATIC_LIB_${name}})
      else()
        list(APPEND libs ${name})
      endif()
    endforeach()
    set(options -no-pie -static-libstdc++ -static-libgcc)
    # One program that reaches into each archive the run time needs.
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/static_tool_probe.cpp)
    file(WRITE ${probe} "
#include <Mrm/MrmPublic.h>
#include <Xm/Xm.h>
#include <X11/Xft/Xft.h>
#include <X11/Xmu/Xmu.h>
#include <jpeglib.h>
#include <tiffio.h>
int main(int argc, char **) {
  if (argc > 5) {
    MrmInitialize();
    XmStringFree(XmStringCreateLocalized(const_cast<char *>(\"x\")));
    XftFontClose(nullptr, nullptr);
    XmuCvtStringToCursor(nullptr, nullptr, nullptr, nullptr);
    jpeg_decompress_struct cinfo;
    jpeg_create_decompress(&cinfo);
    TIFFClose(TIFFOpen(\"\", \"r\"));
    XCloseDisplay(XOpenDisplay(nullptr));
  }
  return 0;
}
")
    try_compile(RUNSHOW_STATIC_TOOL_LINKS ${CMAKE_BINARY_DIR}/static_tool_probe SOURCES ${probe}
                CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${MOTIF_INCLUDE_DIR};${RS_STATIC_INCLUDE_DIRS}"
                LINK_OPTIONS ${options}
                LINK_LIBRARIES -Wl,--start-group ${libs} -Wl,--end-group)
  endif()
  if(NOT RUNSHOW_STATIC_TOOL_LINKS)
    target_link_libraries(${target} PRIVATE runshow_all)
    return()
  endif()
  # The directory libraries by file, so that their shared usage
  # requirements (Motif, D-Bus) do not come along; D-Bus stays shared.
  set(archives)
  foreach(d IN LISTS rs_dirs)
    list(APPEND archives $<TARGET_FILE:${d}>)
  endforeach()
  add_dependencies(${target} ${rs_dirs})
  target_include_directories(${target} PRIVATE ${MOTIF_INCLUDE_DIR})
  target_link_options(${target} PRIVATE ${options})
  target_link_libraries(${target} PRIVATE -Wl,--start-group ${archives} ${libs} -Wl,--end-group dbus-1 m)
endfunction()
