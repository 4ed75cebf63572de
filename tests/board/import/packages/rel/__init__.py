from . import x
from .y import *
from .x import V as ALIAS
