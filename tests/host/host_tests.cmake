# The host: loader, frames, output, command line, end to end. Included by
# tests/host/CMakeLists.txt.

# Modules built to exercise the loader. Plain shared libraries (not MODULE
# libraries) so that the sanitize preset's shared-library link flags apply.
set(MORVANE_TEST_MODULE_DIR ${CMAKE_CURRENT_BINARY_DIR}/test_modules)
function(morvane_test_module name source)
  add_library(${name} SHARED ${CMAKE_CURRENT_LIST_DIR}/modules/${source})
  target_link_libraries(${name} PRIVATE morvane_abi)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".svp"
    LIBRARY_OUTPUT_DIRECTORY ${MORVANE_TEST_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden)
  morvane_target_warnings(${name})
  list(APPEND MORVANE_TEST_MODULES ${name})
  set(MORVANE_TEST_MODULES ${MORVANE_TEST_MODULES} PARENT_SCOPE)
endfunction()

morvane_test_module(recording_module recording_module.cpp)
morvane_test_module(no_query_module no_query_module.cpp)
# In the order of the FAULT_ numbers in faulty_module.cpp.
set(MORVANE_FAULTS
  null_record null_name empty_name long_name wild_name
  null_initialize null_render null_save_settings null_open_settings control_name
  data_render foreign_render
  load_crash query_hang render_crash render_abort render_exit render_hang render_far
  render_before save_crash)
set(fault_number 1)
foreach(fault IN LISTS MORVANE_FAULTS)
  morvane_test_module(faulty_${fault} faulty_module.cpp)
  target_compile_definitions(faulty_${fault} PRIVATE FAULT=${fault_number})
  math(EXPR fault_number "${fault_number} + 1")
endforeach()

add_library(morvane_host_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/program_run.cpp)
morvane_expose_folder(morvane_host_test_support tests/host)
morvane_target_warnings(morvane_host_test_support)
# Runs of the program under a time limit, and what a clean failure shows.
add_library(morvane_host_test_bounded STATIC ${CMAKE_CURRENT_LIST_DIR}/support/bounded_run.cpp)
target_link_libraries(morvane_host_test_bounded PUBLIC morvane_host_test_support GTest::gtest)
morvane_target_warnings(morvane_host_test_bounded)
# The test tone of the suites that run the program on a real file.
add_library(morvane_host_test_tone STATIC ${CMAKE_CURRENT_LIST_DIR}/support/test_tone.cpp)
target_link_libraries(morvane_host_test_tone PUBLIC morvane_host_test_support PRIVATE morvane_output)
morvane_target_warnings(morvane_host_test_tone)

# Fixtures made by ffmpeg, and what ffmpeg and ffprobe read in a file.
add_library(morvane_host_test_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/support/sound_check.cpp)
target_link_libraries(morvane_host_test_sound PUBLIC morvane_host_test_support)
morvane_target_warnings(morvane_host_test_sound)

# Where the tests find what they drive; the validator's fixtures include a
# module that writes the word right after the last pixel.
set(MORVANE_HOST_TEST_DEFINITIONS
  MORVANE_TEST_MODULE_DIR="${MORVANE_TEST_MODULE_DIR}"
  MORVANE_VALIDATOR_FIXTURE_DIR="$<TARGET_FILE_DIR:validator_fixture_write_past_rectangle>"
  MORVANE_PROGRAM="$<TARGET_FILE:morvane>")
if(TARGET morvane_module)
  list(APPEND MORVANE_HOST_TEST_DEFINITIONS MORVANE_REAL_MODULE="$<TARGET_FILE:morvane_module>")
endif()

function(morvane_host_test name)
  morvane_add_test(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${ARGN})
  target_compile_definitions(${name} PRIVATE ${MORVANE_HOST_TEST_DEFINITIONS})
  add_dependencies(${name} ${MORVANE_TEST_MODULES} validator_fixture_write_past_rectangle morvane)
endfunction()

morvane_host_test(module_loader_test LIBRARIES morvane_loader morvane_test_support morvane_host_test_support)
morvane_host_test(shared_pixels_test LIBRARIES morvane_isolation)
morvane_host_test(module_process_test
  LIBRARIES morvane_isolation morvane_test_support morvane_host_test_support)
morvane_host_test(frame_canvas_test LIBRARIES morvane_frames)
morvane_host_test(frame_sequence_test LIBRARIES morvane_frames)
morvane_host_test(frame_timing_test LIBRARIES morvane_frames)
morvane_host_test(run_options_test LIBRARIES morvane_cli)
morvane_host_test(command_suggestion_test LIBRARIES morvane_cli)
morvane_host_test(module_location_test LIBRARIES morvane_cli morvane_host_test_support)
morvane_host_test(command_line_test LIBRARIES morvane_host_test_support)
# The build records a revision only from a git checkout, with git at hand.
find_program(MORVANE_GIT git)
if(MORVANE_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  set(built_from_checkout 1)
else()
  set(built_from_checkout 0)
endif()
target_compile_definitions(command_line_test PRIVATE MORVANE_PROJECT_VERSION="${PROJECT_VERSION}"
  MORVANE_BUILT_FROM_CHECKOUT=${built_from_checkout})
morvane_host_test(option_text_test LIBRARIES morvane_cli)
morvane_host_test(video_formats_test LIBRARIES morvane_output)
morvane_host_test(video_encoder_test LIBRARIES morvane_output)
morvane_host_test(video_colour_test LIBRARIES morvane_output)
morvane_host_test(yuv_converter_test LIBRARIES morvane_output)
morvane_host_test(atomic_output_test LIBRARIES morvane_output morvane_host_test_support)
morvane_host_test(child_process_test LIBRARIES morvane_process)
morvane_host_test(encoder_process_test LIBRARIES morvane_output morvane_host_test_support)
morvane_host_test(png_writer_test LIBRARIES morvane_output morvane_frames morvane_host_test_support)
morvane_host_test(mp4_boxes_test LIBRARIES morvane_output morvane_host_test_support)
morvane_host_test(matroska_elements_test LIBRARIES morvane_output morvane_host_test_support)
morvane_host_test(cli_errors_test LIBRARIES morvane_output morvane_host_test_tone)
morvane_host_test(cli_outputs_test LIBRARIES morvane_host_test_tone)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MORVANE_TEST_SPNG REQUIRED IMPORTED_TARGET spng)
morvane_host_test(render_end_to_end_test
  LIBRARIES morvane_frames morvane_output morvane_host_test_support morvane_test_support
            PkgConfig::MORVANE_TEST_SPNG)
morvane_host_test(video_colour_end_to_end_test LIBRARIES morvane_host_test_tone)
morvane_host_test(segmented_render_test LIBRARIES morvane_output morvane_host_test_support)
morvane_host_test(batch_render_test LIBRARIES morvane_output morvane_host_test_support)
morvane_host_test(damaged_input_test LIBRARIES morvane_audio morvane_host_test_tone morvane_host_test_sound)
morvane_host_test(channel_mix_test LIBRARIES morvane_audio morvane_host_test_sound)
morvane_host_test(sample_values_test LIBRARIES morvane_audio morvane_host_test_sound)
morvane_host_test(decoding_notices_test LIBRARIES morvane_audio morvane_host_test_sound)
morvane_host_test(faststart_test LIBRARIES morvane_host_test_sound)
morvane_host_test(sound_track_rate_test LIBRARIES morvane_host_test_sound)
morvane_host_test(codec_levels_test LIBRARIES morvane_output morvane_host_test_sound)
morvane_host_test(colour_note_test LIBRARIES morvane_cli morvane_host_test_sound)
morvane_host_test(progress_line_test LIBRARIES morvane_output)
morvane_host_test(progress_report_test LIBRARIES morvane_output)
morvane_host_test(parallel_plan_test LIBRARIES morvane_cli)
morvane_host_test(terminal_text_test LIBRARIES morvane_output)

# The program under bad input and failing output: empty, truncated and
# random inputs, unwritable outputs, a dying encoder, Ctrl-C.
if(TARGET morvane_module)
  morvane_host_test(host_bad_input_test
    LIBRARIES morvane_output morvane_host_test_tone morvane_host_test_bounded)
  morvane_host_test(host_faulty_module_test
    LIBRARIES morvane_host_test_tone morvane_host_test_bounded)
  # The real module's picture, as the quality points were chosen for.
  morvane_host_test(quality_names_test LIBRARIES morvane_host_test_sound)
endif()
