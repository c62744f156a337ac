# Audio/MIDI sync of the real program on the demo's sync song (tests/app/sync_e2e.sh).
foreach(case ratio1 semitone loop loop-semitone delay)
  add_test(NAME app.Sync.${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/sync_e2e.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo ${case})
  set_tests_properties(app.Sync.${case} PROPERTIES TIMEOUT 180 LABELS "script;app" COST 300)
endforeach()
