# Empty dependencies file for engine64.
# This may be replaced when dependencies are built.
