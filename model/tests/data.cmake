# tests of the model's data area
