# The OSError family: the subclasses an error number stands for, OSError(errno, text) making them, the
# IOError and EnvironmentError aliases, and the Unicode error classes.
import errno

print(IOError is OSError, EnvironmentError is OSError)
families = [
    (FileNotFoundError, OSError), (FileExistsError, OSError), (PermissionError, OSError),
    (IsADirectoryError, OSError), (NotADirectoryError, OSError), (TimeoutError, OSError),
    (BlockingIOError, OSError), (InterruptedError, OSError), (ConnectionError, OSError),
    (BrokenPipeError, ConnectionError), (ConnectionResetError, ConnectionError),
    (ConnectionRefusedError, ConnectionError), (ConnectionAbortedError, ConnectionError),
    (UnicodeDecodeError, UnicodeError), (UnicodeEncodeError, UnicodeError), (UnicodeError, ValueError),
]
print(all(issubclass(sub, base) for sub, base in families))
for number in (errno.ENOENT, errno.EEXIST, errno.EACCES, errno.EPERM, errno.EISDIR, errno.ETIMEDOUT,
               errno.EAGAIN, errno.EPIPE, errno.ECONNRESET, errno.ECONNREFUSED, errno.EIO):
    e = OSError(number, "text")
    print(type(e).__name__, e.errno == number, e.strerror, isinstance(e, OSError))
print(type(OSError(2)).__name__, type(OSError("just text")).__name__)
try:
    raise FileNotFoundError(errno.ENOENT, "gone")
except OSError as e:
    print("caught as OSError:", type(e).__name__, e.errno)
