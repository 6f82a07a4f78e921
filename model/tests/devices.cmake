# tests of the model's devices area
