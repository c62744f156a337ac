add_test(NAME app.SigtermExitsCleanly
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/sigterm_exit.sh $<TARGET_FILE:keyfolio> ${CMAKE_BINARY_DIR}/demo)
