if 1:
    x = 1
continue
