# runshow and smoedit on interface files that are no regular files; a
# program that hangs is given up after a guard of its own per case.
add_dependencies(tools_interfacefiles_xtest smoedit)
set_property(TEST tools_interfacefiles_xtest APPEND PROPERTY ENVIRONMENT "SMOEDIT_BIN=$<TARGET_FILE:smoedit>")
set_tests_properties(tools_interfacefiles_xtest PROPERTIES TIMEOUT 1800)
