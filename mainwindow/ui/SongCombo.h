// The song box's rows from what the selection computed.
#pragma once

class QComboBox;
struct SongBoxContents;

// Replaces the box's rows (each row's data is its song number) without
// signalling a choice.
void FillSongCombo(QComboBox& box, const SongBoxContents& contents);
