// Prints where the window puts the controls that the end-to-end test clicks and looks at, one line each:
// name, x, y, width, height, in the window's own coordinates.
// Usage: print_editor_layout [width height], by default the size the window opens with.

#include "EditorLayout.h"

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi (argv[1]) : 1120;
    const int height = argc > 2 ? std::atoi (argv[2]) : 840;
    const auto layout = EditorLayout::compute (width, height, 8);

    const auto print = [] (const char* name, const EditorLayout::Rect& r)
    { std::cout << name << ' ' << r.getX() << ' ' << r.getY() << ' ' << r.getWidth() << ' ' << r.getHeight() << '\n'; };

    print ("generate", layout.generateButton);
    print ("buildSong", layout.buildSongButton);
    print ("preview", layout.previewButton);
    print ("genre", layout.genreBox);
    print ("songDuration", layout.songDurationBox);
    print ("lockKick", layout.lockButtons[0]);
    print ("mutate", layout.mutateButton);
    print ("grid", layout.grid);
    print ("status", layout.statusLabel);

    // Parts of the grid as PatternGrid paints them: the pattern's name at the left of the 35-pixel header (the
    // counts sit at its right end), and the kick lane, the first band of the lanes that start 8 pixels below it.
    const auto& grid = layout.grid;
    const int laneHeight = (grid.getHeight() - 35 - 16) / 4;
    print ("gridTitle", grid.withTrimmedLeft (14).withWidth (grid.getWidth() / 2).withHeight (35));
    print ("gridKicks",
           grid.withTrimmedLeft (76).withTrimmedRight (10).withTrimmedTop (44).withHeight (laneHeight - 2));
    return 0;
}
