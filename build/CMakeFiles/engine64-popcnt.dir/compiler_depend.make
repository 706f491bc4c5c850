# Empty compiler generated dependencies file for engine64-popcnt.
# This may be replaced when dependencies are built.
