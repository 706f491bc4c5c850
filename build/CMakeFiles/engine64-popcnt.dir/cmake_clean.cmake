file(REMOVE_RECURSE
  "CMakeFiles/engine64-popcnt.dir/frontend/main.cpp.o"
  "CMakeFiles/engine64-popcnt.dir/frontend/main.cpp.o.d"
  "engine64-popcnt"
  "engine64-popcnt.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/engine64-popcnt.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
