# Empty dependencies file for core32.
# This may be replaced when dependencies are built.
