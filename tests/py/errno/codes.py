# The errno module (compared with codes.exp: the board's numbers for the network errors are not the
# host's): every constant, errorcode naming each back, and the numbers OSError carries.
import errno
import io

names = sorted(n for n in dir(errno) if n.startswith("E"))
for name in names:
    value = getattr(errno, name)
    print(name, value, errno.errorcode[value] == name)
print(len(errno.errorcode) == len(names), errno.errorcode.get(9999), errno.errorcode.get(2.0))
try:
    io.BytesIO().seek(-1)
except OSError as e:
    print("OSError", e.errno == errno.EINVAL, errno.errorcode[e.errno])
