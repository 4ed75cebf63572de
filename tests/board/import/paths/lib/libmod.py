WHERE = "/lib"
