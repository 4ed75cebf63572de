WHERE = "root copy of libmod"
