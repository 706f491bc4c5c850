# The build for machines without cmake, such as the workers of a
# distributed testing framework:
#
#   make -j EXE=NAME [CXX=g++|clang++]
#
# builds the fastest Linux program for this machine to NAME in this folder
# (default: vorn): engine64-popcnt where the processor has the POPCNT
# instruction, else engine64, from the sources and with the flags of the
# CMake release build (link-time optimisation), trained on a profile run
# (scripts/profile-train.sh, about a minute) and compiled again from its
# record. With clang++ the record is merged by llvm-profdata; without it
# the program is built without profile training, and says so.
#
#   PROGRAM=engine64    the program without POPCNT on any processor
#   FATHOM=DIR          Fathom's source elsewhere (default deps/fathom)
#   PGO=no              no profile training
#   make clean          removes the objects (build-make/) and NAME
#
# CMake (CMakeLists.txt) is the project's main build; tests/process/
# test_build.py checks that both compile the same sources with the same
# flags, and tests/process/test_make.py builds with both compilers and
# compares the programs' bench with CMake's.

EXE ?= vorn
PGO ?= yes
PROGRAM ?= $(if $(shell grep -qw popcnt /proc/cpuinfo 2>/dev/null && echo yes),engine64-popcnt,engine64)
ifeq ($(filter $(PROGRAM),engine64 engine64-popcnt),)
  $(error PROGRAM is "$(PROGRAM)"; use engine64 or engine64-popcnt)
endif

# Every source of the subsystems and the program's main, as CMake's lists.
SOURCES := $(wildcard $(addsuffix /*.cpp,board records output movegen eval search book tools frontend platform))
HEADERS := $(wildcard $(addsuffix /*.h,board records output movegen eval search book tools frontend platform))

# Fathom, the Syzygy tablebase prober: Debian's source package, put in
# deps/fathom by scripts/get-fathom.sh (which this build runs when it is
# missing), compiled as C by the C compiler of CXX's family, with its own
# folder searched for its headers (its tbprobe.h includes <tbconfig.h>),
# as CMake's build does.
FATHOM ?= deps/fathom
FATHOM_SOURCE := $(FATHOM)/src/tbprobe.c

# CMake's release flags: -O3, C++20 without extensions, the common options,
# link-time optimisation; POPCNT's program adds the instruction. Fathom
# gets the same but for the C++ language and warning options, and with
# NDEBUG: its asserts would end the program on a damaged table.
FLAGS := -std=c++20 -O3 -Wall -Wextra -fno-exceptions -fno-rtti -D_FILE_OFFSET_BITS=64 -flto=auto
C_FLAGS := -std=gnu11 -O3 -DNDEBUG -D_FILE_OFFSET_BITS=64 -flto=auto
ifeq ($(PROGRAM),engine64-popcnt)
  FLAGS += -mpopcnt -DVORN_POPCNT
  C_FLAGS += -mpopcnt -DVORN_POPCNT
endif

CLANG := $(if $(findstring clang,$(shell $(CXX) --version 2>/dev/null)),yes)
# The C compiler that goes with CXX (g++-12 with gcc-12, clang++ with
# clang), so that the link-time optimiser reads both kinds of objects.
ifeq ($(origin CC),default)
  CC := $(subst g++,gcc,$(subst clang++,clang,$(CXX)))
endif
OBJ := build-make/$(notdir $(CXX))-$(PROGRAM)

# The profile steps of the compiler: STEP=generate builds a program that
# records how often each branch runs, STEP=use compiles again from that
# record. Code the training never ran keeps its ordinary optimisation.
ifeq ($(CLANG),yes)
  PROFDATA := $(firstword $(shell command -v llvm-profdata-$(firstword $(subst ., ,$(shell $(CXX) -dumpversion))) llvm-profdata 2>/dev/null))
  ifeq ($(PROFDATA),)
    ifeq ($(PGO),yes)
      $(info no llvm-profdata for $(CXX): building without profile training)
    endif
    override PGO := no
  endif
  GENERATE_FLAGS := -fprofile-instr-generate
  USE_FLAGS := -fprofile-instr-use=$(OBJ)/vorn.profdata -Wno-profile-instr-unprofiled
else
  # The clock check runs on the main thread and on the search thread at
  # once; -fprofile-correction smooths the counters they race on.
  GENERATE_FLAGS := -fprofile-generate
  USE_FLAGS := -fprofile-use -fprofile-partial-training -fprofile-correction -Wno-missing-profile
endif
STEP_FLAGS := $(if $(filter generate,$(STEP)),$(GENERATE_FLAGS))$(if $(filter use,$(STEP)),$(USE_FLAGS))

OBJECTS := $(SOURCES:%.cpp=$(OBJ)/%.o) $(OBJ)/search/tbcheck.o

$(EXE): $(SOURCES) search/tbcheck.c $(HEADERS) $(FATHOM_SOURCE) Makefile scripts/profile-train.sh
	rm -rf $(OBJ)
ifeq ($(PGO),yes)
	$(MAKE) --no-print-directory PGO=$(PGO) STEP=generate $(OBJ)/$(PROGRAM)
	LLVM_PROFILE_FILE=$(CURDIR)/$(OBJ)/vorn-%p.profraw sh scripts/profile-train.sh $(OBJ)/training $(OBJ)/$(PROGRAM)
ifeq ($(CLANG),yes)
	$(PROFDATA) merge -output=$(OBJ)/vorn.profdata $(OBJ)/vorn-*.profraw
endif
	find $(OBJ) -name '*.o' -exec rm -f {} +
	rm -f $(OBJ)/$(PROGRAM)
	$(MAKE) --no-print-directory PGO=$(PGO) STEP=use $(OBJ)/$(PROGRAM)
else
	$(MAKE) --no-print-directory PGO=$(PGO) $(OBJ)/$(PROGRAM)
endif
	cp $(OBJ)/$(PROGRAM) $@

$(OBJ)/$(PROGRAM): $(OBJECTS)
	$(CXX) $(FLAGS) $(STEP_FLAGS) $(LDFLAGS) $^ -o $@ -pthread

$(OBJ)/%.o: %.cpp $(FATHOM_SOURCE)
	@mkdir -p $(dir $@)
	$(CXX) $(FLAGS) $(STEP_FLAGS) $(CXXFLAGS) -I. -isystem $(FATHOM)/src -c $< -o $@

# Fathom's source is compiled inside search/tbcheck.c, the check of its
# table files.
$(OBJ)/search/tbcheck.o: search/tbcheck.c search/tbcheck.h $(FATHOM_SOURCE)
	@mkdir -p $(dir $@)
	$(CC) $(C_FLAGS) $(STEP_FLAGS) $(CFLAGS) -I. -isystem $(FATHOM)/src -c $< -o $@

$(FATHOM_SOURCE):
	sh scripts/get-fathom.sh $(FATHOM)

clean:
	rm -rf build-make $(EXE)

.PHONY: clean
