# The stopped-bus test runs runshow five times, twice through a request's
# five-second time-out: more than the default allows on a busy machine.
set_tests_properties(core_stoppedbus_xtest PROPERTIES TIMEOUT 400)
