# sources of the model's data area
