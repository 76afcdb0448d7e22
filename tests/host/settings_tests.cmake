# The host's settings check and its commands, and what --help says. Included
# by tests/host/CMakeLists.txt after host_tests.cmake (morvane_host_test).
morvane_host_test(nearest_name_test LIBRARIES morvane_host_settings)
morvane_host_test(settings_diagnosis_test
  LIBRARIES morvane_host_settings morvane_ini morvane_test_text)
morvane_host_test(settings_file_test
  LIBRARIES morvane_host_settings morvane_ini morvane_host_test_support)
morvane_host_test(settings_command_test LIBRARIES morvane_host_settings morvane_output
  morvane_host_test_support)
target_compile_definitions(settings_command_test PRIVATE
  MORVANE_SAMPLE_SETTINGS="${PROJECT_SOURCE_DIR}/module/morvane-sample.ini")
morvane_host_test(cli_help_test LIBRARIES morvane_host_test_support)
