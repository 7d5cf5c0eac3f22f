#pragma once
// The music display of the debug overlay: the music's position and level, and the 32 band
// levels as bars along the bottom of the canvas with their values and numbers beneath.

// Asks the music player for its position and draws the display.
void drawMusicDisplay();

// The display for a music position of `musicSeconds`: "music time: %.2f level: %.2f" at (0, 50),
// then for band i a 40-unit wide bar standing on y 680, 200 units tall at level 1.0, in the
// colour palette[i mod 4], with the level in per cent (truncated) at y 700 and the band number
// at y 720. Bars are drawn with depthOffState; depthOnState is set afterwards. A silent band
// (below 0) gives a mirrored quad that back-face culling removes, so no bar shows.
void drawMusicDisplay(float musicSeconds);
