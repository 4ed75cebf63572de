import circ_a

print("circ_b sees circ_a partly run:", hasattr(circ_a, "A"))
B = "b"
