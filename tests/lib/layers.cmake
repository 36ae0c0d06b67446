# The common library sits below the run time: no file of lib/ includes a
# header of core/ or icons/; it reaches them through what start-up installs.
add_test(NAME lib_layers
         COMMAND /bin/sh -c "! grep -rnE '#include \"(core|icons)/' '${CMAKE_SOURCE_DIR}/lib'")
