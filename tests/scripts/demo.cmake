# Outside checks over the built demo content set (tests/demo/check_demo_set.py):
# each reads the set with outside tools and readers of its own, not the program's.
# The manifest names the set's files: a program run may have added first-run files.
set(_demo_checks midi wav overviews bars archives video records html)
foreach(_c ${_demo_checks})
  add_test(NAME demo_set_${_c}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_demo_set.py ${_c} ${KF_DEMO_DIR}
            --songdump $<TARGET_FILE:songdump> --manifest ${KF_DEMO_MANIFEST})
  set_tests_properties(demo_set_${_c} PROPERTIES SKIP_RETURN_CODE 77 LABELS "script;demo")
endforeach()
# Two more builds of the set give the same bytes as each other and as the build's own.
add_test(NAME demo_set_builds_reproducibly
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_reproducible.py ${KF_DEMO_DIR}
          ${KF_DEMO_MANIFEST} ${CMAKE_SOURCE_DIR}/demo/make_demo.py --midirender $<TARGET_FILE:midirender>
          --overviewfile $<TARGET_FILE:overviewfile> --demopages $<TARGET_FILE:demopages>)
set_tests_properties(demo_set_builds_reproducibly PROPERTIES LABELS "script;demo" TIMEOUT 240)
# The page engraver on its own: the same bytes from two runs, and files it refuses.
add_test(NAME demopages_engraves_reproducibly_and_refuses_bad_files
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_demopages.py $<TARGET_FILE:demopages>
          ${CMAKE_SOURCE_DIR}/tests/data/smf ${KF_DEMO_DIR}/KD007.MID)
set_tests_properties(demopages_engraves_reproducibly_and_refuses_bad_files PROPERTIES LABELS "script;demo" TIMEOUT 60)
# The desktop entry, and an installation laid out as a desktop program.
find_program(KF_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(KF_DESKTOP_FILE_VALIDATE)
  add_test(NAME desktop_entry_validates
    COMMAND ${KF_DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/resources/desktop/keyfolio.desktop)
endif()
add_test(NAME install_lays_out_a_desktop_program
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_install.py ${CMAKE_BINARY_DIR} ${KF_DEMO_MANIFEST})
set_tests_properties(install_lays_out_a_desktop_program PROPERTIES LABELS "script;demo" TIMEOUT 120)
# The program plays the demo's audio songs as loud as their MIDI.
foreach(_song 1 4)
  add_test(NAME demo_level_audio_matches_midi.${_song}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/demo/check_level.sh $<TARGET_FILE:keyfolio> ${KF_DEMO_DIR} ${_song})
  set_tests_properties(demo_level_audio_matches_midi.${_song} PROPERTIES TIMEOUT 180 LABELS "script;demo;app")
endforeach()
