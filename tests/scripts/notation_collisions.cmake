# The collision counter of tools/collisions on display lists made by hand.
if(TARGET kf_collisions)
  kf_test(test_collisions tools/collisions LIBS kf_collisions)
endif()

# Collisions of the notation (screen lines and printed pages) over the abcm2ps
# examples through abc2midi and a few of mma's example songs rendered by mma:
# fails when a count rises above its threshold in the script. Skipped (77)
# when abc2midi, mma or the examples are missing.
if(TARGET collisions)
  find_program(KF_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT KF_SYSTEM_PYTHON3)
    set(KF_SYSTEM_PYTHON3 ${Python3_EXECUTABLE})
  endif()
  add_test(NAME notation_collisions
    COMMAND ${KF_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/notation_collisions.py
            $<TARGET_FILE:collisions> ${CMAKE_BINARY_DIR}/notation-collisions)
  set_tests_properties(notation_collisions PROPERTIES SKIP_RETURN_CODE 77 LABELS "script" TIMEOUT 600 COST 600
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
