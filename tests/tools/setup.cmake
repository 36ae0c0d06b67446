# What each program says and ends with when asked for its usage or started
# with its set-up wrong; the programs under test are passed in.
add_dependencies(tools_setup_xtest pvview pvtool smoedit)
set_property(TEST tools_setup_xtest APPEND PROPERTY ENVIRONMENT
  "PVVIEW_BIN=$<TARGET_FILE:pvview>" "PVTOOL_BIN=$<TARGET_FILE:pvtool>" "SMOEDIT_BIN=$<TARGET_FILE:smoedit>")
