// Where the window finds the files installed with it: its icon and the README its About
// dialog links to. They are found from the executable's own location, so that a copy
// installed under any prefix (cmake --install --prefix DIR, a package unpacked anywhere)
// uses its own files and never those of another installation.
#pragma once

#include <string>

struct DataPaths {
    // The window icon cw-sphere.png.
    std::string icon;
    // The README.md that the About dialog links to.
    std::string readme;
};

// The running program's own file, symbolic links resolved (/proc/self/exe); "" when the
// system does not tell.
std::string executable_path();

// The data files of the program whose executable is `executable`. Each is the installed
// copy, found from the executable's directory along the install layout the build was
// configured with (BINDIR/../share/chainwell/cw-sphere.png and
// BINDIR/../share/doc/chainwell/README.md by default), when that file exists; otherwise
// the copy the build places beside the executable, when that exists (a program run from
// the build tree); otherwise the installed path, which then names a missing file.
DataPaths data_paths_for(const std::string& executable);
