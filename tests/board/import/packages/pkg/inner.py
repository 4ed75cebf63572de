WHO = "inside the folder pkg"
