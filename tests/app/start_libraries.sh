#!/bin/sh
# start_libraries.sh KEYFOLIO: the libraries the loader binds when the
# program starts hold none of those the first window has no use for: the
# synthesizer's (opened by the thread that makes it), Qt Multimedia's (loaded
# at the first video or clip), libzip and the crypto library it brings
# (opened on the start-up helper thread) and Qt Network's (not used).
exe=$1
bound=$(LD_TRACE_LOADED_OBJECTS=1 "$exe" | awk '{print $1}')
[ -n "$bound" ] || { echo "FAIL: the loader listed nothing for $exe"; exit 1; }
status=0
for lib in libfluidsynth libQt6Multimedia libQt6MultimediaWidgets libzip libcrypto libQt6Network; do
  if echo "$bound" | grep -q "^$lib\.so"; then
    echo "FAIL: $lib is bound at start"
    status=1
  fi
done
exit $status
