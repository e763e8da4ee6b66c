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
    print ("grid", layout.grid);
    print ("status", layout.statusLabel);
    return 0;
}
