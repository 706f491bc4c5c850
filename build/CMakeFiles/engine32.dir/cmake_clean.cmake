file(REMOVE_RECURSE
  "CMakeFiles/engine32.dir/frontend/main.cpp.o"
  "CMakeFiles/engine32.dir/frontend/main.cpp.o.d"
  "engine32"
  "engine32.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/engine32.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
