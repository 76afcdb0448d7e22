# One GoogleTest executable per unit, registered through one helper so that
# every test gets the same warnings and the same discovery rules.
find_package(GTest REQUIRED)
include(GoogleTest)

# morvane_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>])
function(morvane_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  # A suite may include the headers of its own folder (tests/<area>/...).
  file(RELATIVE_PATH area "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  morvane_expose_folder(${name} "${area}" PRIVATE)
  morvane_target_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
