WHO = "the file pkg.py"
