# A built-in type finds the members of its built-in parent: bool answers int's methods, and a missing
# name is still missing.
print(True.bit_length(), False.bit_length(), (True).to_bytes(2, "little"), (False).to_bytes(1, "big"))
print(int.bit_length(7), hasattr(True, "to_bytes"), hasattr(True, "no_such"), hasattr(bool, "bit_length"))
m = True.bit_length
print(m(), callable(m))
try:
    True.no_such
except AttributeError as e:
    print("AttributeError", e)
