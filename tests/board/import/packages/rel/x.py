V = "x"
