# The event list's edit test reads the edited song back with songdump.
if(TARGET songdump AND TARGET test_song)
  add_dependencies(test_song songdump)
  target_compile_definitions(test_song PRIVATE KF_SONGDUMP="$<TARGET_FILE:songdump>")
endif()
