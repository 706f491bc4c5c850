# Empty dependencies file for core64.
# This may be replaced when dependencies are built.
