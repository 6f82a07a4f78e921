# sources of the model's devices area
