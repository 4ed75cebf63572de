import sys

print("fails.py runs; registered while running:", "fails" in sys.modules)
raise ValueError("broken module")
