# A file cannot replace math: the built-in one is found first.
SOURCE = "file"
