# songdump against python3-mido on the torture set and the song fixtures:
# notes, durations and tempo-map times must agree for every file both accept.
# Skipped (exit 77) when mido is not installed.
if(TARGET songdump)
  add_test(NAME songdump_vs_mido
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/compare_songdump_mido.py
            $<TARGET_FILE:songdump> ${CMAKE_SOURCE_DIR}/tests/data/smf ${CMAKE_SOURCE_DIR}/tests/data/song)
  set_tests_properties(songdump_vs_mido PROPERTIES SKIP_RETURN_CODE 77 LABELS "script")
endif()
