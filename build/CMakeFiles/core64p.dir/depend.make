# Empty dependencies file for core64p.
# This may be replaced when dependencies are built.
