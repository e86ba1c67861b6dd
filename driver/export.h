// export.h -- the show written out offline: PNG frames or a video file with the music.
#pragma once

struct ShowSettings;

// Writes every frame of the range as DIR/frame_NNNNNN.png. Returns the exit code.
int RunCapture(const ShowSettings &s);
// Writes the range as one video file with the show's music from the same instant.
// Escape or a closed window ends the file early but complete; a failure removes it.
// Returns the exit code.
int RunExport(const ShowSettings &s);
