
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/board/bitboard.cpp" "CMakeFiles/core64p.dir/board/bitboard.cpp.o" "gcc" "CMakeFiles/core64p.dir/board/bitboard.cpp.o.d"
  "/work/main/board/hash.cpp" "CMakeFiles/core64p.dir/board/hash.cpp.o" "gcc" "CMakeFiles/core64p.dir/board/hash.cpp.o.d"
  "/work/main/board/makemove.cpp" "CMakeFiles/core64p.dir/board/makemove.cpp.o" "gcc" "CMakeFiles/core64p.dir/board/makemove.cpp.o.d"
  "/work/main/board/position.cpp" "CMakeFiles/core64p.dir/board/position.cpp.o" "gcc" "CMakeFiles/core64p.dir/board/position.cpp.o.d"
  "/work/main/frontend/console.cpp" "CMakeFiles/core64p.dir/frontend/console.cpp.o" "gcc" "CMakeFiles/core64p.dir/frontend/console.cpp.o.d"
  "/work/main/frontend/display.cpp" "CMakeFiles/core64p.dir/frontend/display.cpp.o" "gcc" "CMakeFiles/core64p.dir/frontend/display.cpp.o.d"
  "/work/main/frontend/input.cpp" "CMakeFiles/core64p.dir/frontend/input.cpp.o" "gcc" "CMakeFiles/core64p.dir/frontend/input.cpp.o.d"
  "/work/main/frontend/notation.cpp" "CMakeFiles/core64p.dir/frontend/notation.cpp.o" "gcc" "CMakeFiles/core64p.dir/frontend/notation.cpp.o.d"
  "/work/main/frontend/startup.cpp" "CMakeFiles/core64p.dir/frontend/startup.cpp.o" "gcc" "CMakeFiles/core64p.dir/frontend/startup.cpp.o.d"
  "/work/main/frontend/uci.cpp" "CMakeFiles/core64p.dir/frontend/uci.cpp.o" "gcc" "CMakeFiles/core64p.dir/frontend/uci.cpp.o.d"
  "/work/main/movegen/attacks.cpp" "CMakeFiles/core64p.dir/movegen/attacks.cpp.o" "gcc" "CMakeFiles/core64p.dir/movegen/attacks.cpp.o.d"
  "/work/main/movegen/generate.cpp" "CMakeFiles/core64p.dir/movegen/generate.cpp.o" "gcc" "CMakeFiles/core64p.dir/movegen/generate.cpp.o.d"
  "/work/main/movegen/perft.cpp" "CMakeFiles/core64p.dir/movegen/perft.cpp.o" "gcc" "CMakeFiles/core64p.dir/movegen/perft.cpp.o.d"
  "/work/main/movegen/see.cpp" "CMakeFiles/core64p.dir/movegen/see.cpp.o" "gcc" "CMakeFiles/core64p.dir/movegen/see.cpp.o.d"
  "/work/main/platform/posix.cpp" "CMakeFiles/core64p.dir/platform/posix.cpp.o" "gcc" "CMakeFiles/core64p.dir/platform/posix.cpp.o.d"
  "/work/main/platform/windows.cpp" "CMakeFiles/core64p.dir/platform/windows.cpp.o" "gcc" "CMakeFiles/core64p.dir/platform/windows.cpp.o.d"
  "/work/main/search/records.cpp" "CMakeFiles/core64p.dir/search/records.cpp.o" "gcc" "CMakeFiles/core64p.dir/search/records.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
