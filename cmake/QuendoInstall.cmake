# Install rules and the CMake package of the model.
