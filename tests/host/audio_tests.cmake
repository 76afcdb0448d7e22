# The host's audio: analysis, demo piece and decoding. Included by
# tests/host/CMakeLists.txt.
morvane_add_test(audio_analysis_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_analysis_test.cpp
  LIBRARIES morvane_audio)
morvane_add_test(audio_demo_song_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_demo_song_test.cpp
  LIBRARIES morvane_audio)
morvane_add_test(audio_decode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_decode_test.cpp
  LIBRARIES morvane_audio PkgConfig::MORVANE_SNDFILE)
morvane_add_test(streamed_audio_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/streamed_audio_test.cpp
  LIBRARIES morvane_audio)
morvane_add_test(frame_rate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_rate_test.cpp
  LIBRARIES morvane_audio)
