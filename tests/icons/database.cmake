# The database test's kill loops fork a child for each kill and run the
# dBASE peers on every file left: over a minute under the sanitizers on a
# busy machine. The limit only guards against a hang.
set_tests_properties(icons_database_test PROPERTIES TIMEOUT 300)
