# The rhythm-notation engine on real music, checked by an outside engraver:
# abc tunes (our fixtures and the abcmidi package's examples) through
# abc2midi, spellmidi and lilypond; no bar-check failure, and the MIDI that
# lilypond writes back has the input's onsets. Slow (lilypond), so it is one
# script test; skipped (77) when abc2midi, lilypond or python3-mido is missing.
# mido comes from Debian: prefer the system interpreter, which has it.
if(TARGET spellmidi)
  find_program(KF_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT KF_SYSTEM_PYTHON3)
    set(KF_SYSTEM_PYTHON3 ${Python3_EXECUTABLE})
  endif()
  add_test(NAME notation_spelling_vs_lilypond
    COMMAND ${KF_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/notation_lilypond_check.py
            $<TARGET_FILE:spellmidi> ${CMAKE_SOURCE_DIR}/tests/data/notation ${CMAKE_BINARY_DIR}/notation-lilypond)
  set_tests_properties(notation_spelling_vs_lilypond PROPERTIES SKIP_RETURN_CODE 77 LABELS "script" TIMEOUT 600 COST 800)
endif()

# Tunes from outside (the abcm2ps examples Debian ships, read in place) and
# our own in keys of 6 and 7 accidentals and odd meters: notes, spellings,
# lengths and rests LilyPond reads back from spellmidi's text against those it
# reads from abc2ly of the source. Prints the figures; fails on our own tunes.
if(TARGET spellmidi)
  add_test(NAME notation_outside_tunes
    COMMAND ${KF_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/notation_outside_tunes.py
            $<TARGET_FILE:spellmidi> ${CMAKE_SOURCE_DIR}/tests/data/notation/outside ${CMAKE_BINARY_DIR}/notation-outside)
  set_tests_properties(notation_outside_tunes PROPERTIES SKIP_RETURN_CODE 77 LABELS "script" TIMEOUT 900 COST 2000)
endif()

# Played versions of typed music (the abcm2ps examples and mma's songs, every
# onset moved a little, chords spread, notes let go early, made with mido)
# spell as the typed music bar by bar, and keep their triplets.
if(TARGET spellmidi)
  add_test(NAME notation_played
    COMMAND ${KF_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/notation_played.py
            $<TARGET_FILE:spellmidi> ${CMAKE_BINARY_DIR}/notation-played)
  set_tests_properties(notation_played PROPERTIES SKIP_RETURN_CODE 77 LABELS "script" TIMEOUT 600 COST 300)
endif()
