// libzip is not linked: its functions, declared by <zip.h> as usual, open
// the library at their first call (ZipLibrary.cpp), or at LoadZipLibrary().
#pragma once

// Opens the library now, if it was not: a thread that is free early calls
// it, so the first archive does not wait for the loading.
void LoadZipLibrary();
