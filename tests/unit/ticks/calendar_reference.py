#!/usr/bin/python3
# Reference answers from CPython for the calendar test, one output line per input line:
#   "t SECS"            -> "Y M D h m s wday yday" of time.gmtime(SECS)
#   "f Y MO D h m s"    -> seconds since 1970 of that date with every field carried over (month into
#                          year first, then the rest by datetime arithmetic)
import calendar
import datetime
import sys
import time

for line in sys.stdin:
    kind, *nums = line.split()
    nums = [int(n) for n in nums]
    if kind == "t":
        g = time.gmtime(nums[0])
        print(g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, g.tm_wday, g.tm_yday)
    else:
        y, mo, d, h, mi, s = nums
        first = datetime.datetime(y + (mo - 1) // 12, (mo - 1) % 12 + 1, 1)
        when = first + datetime.timedelta(days=d - 1, hours=h, minutes=mi, seconds=s)
        print(calendar.timegm(when.timetuple()))
