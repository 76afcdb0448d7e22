# The host's audio: decoding and streaming. Included by
# tests/host/CMakeLists.txt.
morvane_add_test(audio_decode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_decode_test.cpp
  LIBRARIES morvane_audio PkgConfig::MORVANE_SNDFILE)
morvane_add_test(streamed_audio_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/streamed_audio_test.cpp
  LIBRARIES morvane_audio)
