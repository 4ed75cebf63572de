def f(a, *b, **c) -> None:
	x = [1,
  2]  # c
    return a <<= b ** c
