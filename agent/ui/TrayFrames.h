#pragma once
#include <QIcon>
#include <QList>

// The frames of the tray icon (frame 0 is the still icon): a sheet of paper going into a
// printer, the sheet a little further in each frame.
QList<QIcon> DrawTrayFrames();
