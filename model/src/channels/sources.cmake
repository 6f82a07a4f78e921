# sources of the model's channels area
