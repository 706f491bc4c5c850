# Empty dependencies file for engine32.
# This may be replaced when dependencies are built.
