CMakeFiles/core64.dir/platform/windows.cpp.o: \
 /work/main/platform/windows.cpp /usr/include/stdc-predef.h
