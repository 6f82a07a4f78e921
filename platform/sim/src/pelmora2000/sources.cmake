# sources of the simulated Pelmora/2000 unit
