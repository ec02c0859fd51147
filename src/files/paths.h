// Where the generated files of a model lie: beside its source, under its path without
// the extension of its file name.
#pragma once

#include <string>

// The path without the extension of its file name: "/a/b.c/x.mdl" -> "/a/b.c/x".
std::string path_stem(const std::string& path);

// The extensions of the files a translation and its solve write beside the model, in
// the order they are written.
extern const char* const kGeneratedExtensions[5];
