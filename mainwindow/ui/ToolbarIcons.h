// The tool bar's pictures, drawn by us (the buttons of the transport, the
// views, the pages and the histories). Roles without a picture show their
// caption.
#pragma once
#include <QIcon>

#include "mainwindow/ui/TNewToolBar.h"

// A null icon for a role that has no picture.
QIcon ToolbarIcon(ToolbarRole role);
