add_test(NAME app.SigtermExitsCleanly
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/sigterm_exit.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo)
foreach(case no-define bad-midi bad-archive second-copy sigterm-playing play-all help disc-drive
             sigterm-modal second-copy-stopped no-argument readonly-home second-copy-raises settings-disk-full
             output-answer-kept)
  add_test(NAME app.MainWindow.${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/mainwindow_e2e.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo ${case})
endforeach()
set_tests_properties(app.MainWindow.settings-disk-full PROPERTIES SKIP_RETURN_CODE 77)
# The longest tests start first (COST), so none is left running alone at the end.
set_tests_properties(app.MainWindow.play-all PROPERTIES TIMEOUT 400 COST 1000)
set_tests_properties(app.MainWindow.second-copy-stopped PROPERTIES TIMEOUT 120)
# SIGTERM during --print-pdf over an existing PDF (tests/app/print_sigterm.sh
# RUNS 10 for the long check).
add_test(NAME app.PrintSigterm
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/print_sigterm.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo 1 0.5 3 INT:1)
set_tests_properties(app.PrintSigterm PROPERTIES TIMEOUT 300)
# The example set of docs/content-sets.md, copied out of the guide, starts and plays its first song.
add_test(NAME app.ContentGuideExample
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/app/content_guide_example.py $<TARGET_FILE:keyfolio>
          ${CMAKE_SOURCE_DIR}/docs/content-sets.md)
set_tests_properties(app.ContentGuideExample PROPERTIES TIMEOUT 180)
add_test(NAME app.PrintPdf
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/print_pdf.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo)
add_test(NAME app.StartBindsOnlyWhatTheWindowNeeds
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/start_libraries.sh $<TARGET_FILE:keyfolio>)
# A video song's pipeline threads share the malloc heaps (tests/app/video_heaps_e2e.sh).
add_test(NAME app.VideoThreadsShareHeaps
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/video_heaps_e2e.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo)
set_tests_properties(app.VideoThreadsShareHeaps PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# The video song played at once after start shows its picture (tests/app/video_picture_e2e.sh).
add_test(NAME app.VideoPictureAtFirstPlay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/video_picture_e2e.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo)
set_tests_properties(app.VideoPictureAtFirstPlay PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
# Hostile content pages (tests/app/content_pages.py): under strace nothing
# outside the set is opened and each name leading out gets one message; pages
# of 300 nested tables and 100,000 nested inline tags are refused, and SIGTERM
# ends the program within a second at any moment of the start.
foreach(case outside tables inline)
  add_test(NAME app.ContentPages.${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/app/content_pages.py $<TARGET_FILE:keyfolio> ${case})
  set_tests_properties(app.ContentPages.${case} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
# --print-pdf over an old PDF on a full disk, and the temporary file of a
# killed print (tests/app/print_full_disk.sh; skipped where no disk can be mounted).
add_test(NAME app.PrintFullDisk
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/print_full_disk.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo)
set_tests_properties(app.PrintFullDisk PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
# The print-cancel box of a long notation print under a window manager
# (Xvfb and openbox): drawn, and its Cancel clicked keeps the old file.
add_test(NAME app.PrintCancelUnderAWindowManager
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/print_cancel_wm.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo)
set_tests_properties(app.PrintCancelUnderAWindowManager PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
