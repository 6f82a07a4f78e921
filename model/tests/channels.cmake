# tests of the model's channels area
