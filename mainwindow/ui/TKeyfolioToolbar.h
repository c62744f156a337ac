// The main window's top area: the new tool bar over the window's handler
// table, the song boxes, the control row the playback boxes go into, and the
// timeline, flowed into rows by the width. InstallToolbar registers the
// start-up hook that orders the bar by the content's CONTROL= lines.
#pragma once

// Call once before the main window is created.
void InstallToolbar();
