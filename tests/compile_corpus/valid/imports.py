# Every import form.
import os
import os.path
import os.path as p
import sys, os as o
from os import path, sep as s
from os import (path as p2,
                sep)
from os.path import *
