# midirender against a click track: every onset within the synthesizer block
# of its intended frame (spread under 1.5 ms), compared with FluidSynth's own
# file player on the same file; and a broken file gives a message, not a crash.
set(_mr_dir ${CMAKE_BINARY_DIR}/midirender-onsets)
add_test(NAME midirender_click_onsets
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/midirender/click_onsets.py $<TARGET_FILE:midirender> ${_mr_dir}/ratio1)
add_test(NAME midirender_click_onsets_ratio2
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/midirender/click_onsets.py $<TARGET_FILE:midirender> ${_mr_dir}/ratio2
          --ratio 2)
add_test(NAME midirender_rejects_a_broken_file
  COMMAND $<TARGET_FILE:midirender> ${CMAKE_SOURCE_DIR}/tests/data/smf/test-not-a-midi-file.mid
          ${_mr_dir}/broken.wav)
set_tests_properties(midirender_rejects_a_broken_file PROPERTIES WILL_FAIL TRUE)
# A truncated file plays what could be read and says what went wrong.
add_test(NAME midirender_renders_a_truncated_file_with_a_warning
  COMMAND $<TARGET_FILE:midirender> ${CMAKE_SOURCE_DIR}/tests/data/smf/test-corrupt-file-missing-byte.mid
          ${_mr_dir}/truncated.wav)
set_tests_properties(midirender_renders_a_truncated_file_with_a_warning PROPERTIES
  PASS_REGULAR_EXPRESSION "Unexpected End of File")
set_tests_properties(midirender_click_onsets midirender_click_onsets_ratio2 PROPERTIES TIMEOUT 60)
# The synthesizer's default gain with the output limiter: the all-GM-sounds
# file does not clip, and plays louder than at FluidSynth's own 0.2.
add_test(NAME midirender_default_gain_does_not_clip
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/midirender/gain_check.py $<TARGET_FILE:midirender>
          ${CMAKE_SOURCE_DIR}/tests/data/smf/test-all-gm-sounds.mid ${_mr_dir}/gain)
set_tests_properties(midirender_default_gain_does_not_clip PROPERTIES TIMEOUT 120)
