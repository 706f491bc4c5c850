file(REMOVE_RECURSE
  "CMakeFiles/engine64.dir/frontend/main.cpp.o"
  "CMakeFiles/engine64.dir/frontend/main.cpp.o.d"
  "engine64"
  "engine64.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/engine64.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
