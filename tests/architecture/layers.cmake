# Every #include "FOLDER/..." of the sources under SRC points at a folder that the
# including folder may use: the same layer or one below it. Run as a test:
#   cmake -DSRC=<src> -P layers.cmake
# Header-only includes produce no symbol, so the libraries' link checks cannot see them;
# this check can. It also keeps GTK out of everything but the window.
set(allowed_run "run")
set(allowed_platform "platform")
set(allowed_files "files;run")
set(allowed_translator "translator;files;run")
set(allowed_solver "solver;files;run;platform")
set(allowed_model "model;ecta/values;files")
set(allowed_ecta/values "ecta/values")
set(allowed_ecta/lexer "ecta/lexer;ecta/values")
set(allowed_ecta/expression "ecta/expression;ecta/lexer;ecta/values")
set(allowed_ecta/select "ecta/select;ecta/expression;ecta/lexer;ecta/values;model;platform")
set(allowed_ecta/parsing "ecta/parsing;ecta/select;ecta/expression;ecta/lexer;ecta/values;model")
set(allowed_ecta/script "ecta/script;ecta/parsing;ecta/select;ecta/expression;ecta/lexer;ecta/values;model")
set(allowed_ecta/format "ecta/format;ecta/values")
set(allowed_selfcheck "selfcheck;ecta/parsing;ecta/select;ecta/expression;ecta/lexer;ecta/values;model")
set(allowed_plot "plot;ecta/values")
set(core_layers "core;translator;solver;files;run;platform;model;selfcheck;plot;ecta/values;ecta/lexer"
                ";ecta/expression;ecta/select;ecta/parsing;ecta/script;ecta/format")
string(REPLACE ";;" ";" core_layers "${core_layers}")
set(allowed_core "${core_layers}")
set(allowed_distributed "distributed;${core_layers}")
# The front ends stand on the core API and on what it hands them by design: the plot
# library, the platform helpers, the error collector, the query's values, tokens (for the
# highlighting) and result formats. The solver, the translator and the generated files
# are the core's. The command-line tool's distributed solve still reads the chain itself.
set(front_end "core;plot;platform;run;ecta/values;ecta/lexer;ecta/format")
set(allowed_cli "cli;distributed;files;${front_end}")
set(allowed_app "app;${front_end}")
set(allowed_python "python;${front_end}")
# The core's own headers, which hand over what lies below its API.
set(front_ends "cli;app;python")
set(core_internal "core/Internals.h;core/Pipeline.h;core/ScratchTree.h;core/TextFile.h")

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(faults "")
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  if(NOT DEFINED allowed_${folder})
    string(APPEND faults "\n  ${source}: its folder ${folder} has no place among the layers")
    continue()
  endif()
  file(STRINGS ${SRC}/${source} includes REGEX "^#include [\"<]")
  foreach(line ${includes})
    if(line MATCHES "^#include \"([a-z_]+(/[a-z_]+)?)/[A-Za-z_0-9.]+\"")
      set(target ${CMAKE_MATCH_1})
      if(NOT DEFINED allowed_${target})
        # A file of the folder itself (ecta/select/X.h from ecta/select) or a sibling
        # header named relative to it.
        string(REGEX REPLACE "/[^/]+$" "" target "${target}")
      endif()
      list(FIND allowed_${folder} "${target}" found)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      list(FIND core_internal "${header}" internal)
      list(FIND front_ends "${folder}" front)
      if(found EQUAL -1)
        string(APPEND faults "\n  ${source}: ${line}")
      elseif(NOT internal EQUAL -1 AND NOT front EQUAL -1)
        string(APPEND faults "\n  ${source}: ${line} (the core's own)")
      endif()
    elseif(line MATCHES "^#include <gtkmm" AND NOT folder STREQUAL "app")
      string(APPEND faults "\n  ${source}: ${line} (only the window uses GTK)")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that point the wrong way:${faults}")
endif()
