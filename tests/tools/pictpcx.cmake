# The editor-picture writer against netpbm's pcxtoppm.
add_dependencies(tools_pictpcx_test pictpcx)
set_property(TEST tools_pictpcx_test APPEND PROPERTY ENVIRONMENT "PICTPCX_BIN=$<TARGET_FILE:pictpcx>"
             "PICTURE_SOURCES=${CMAKE_SOURCE_DIR}/data/pictures")
